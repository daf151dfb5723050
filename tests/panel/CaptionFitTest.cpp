// The captions of the buttons and range buttons against the room their
// controls give them, measured in the face Qt really draws them in. Run by
// run_group_fonts.sh where only the fonts of the `run` group are installed,
// as on a machine that scripts/run.sh set up: there the face is Tahoma (from
// fonts-wine), and every caption fits but rb6's, which is longer than its
// button in any face. Each caption's figures are printed.
#include "tests/panel/PanelFixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <cstdio>

namespace {

// The width the style leaves for the text of `button`: its contents
// rectangle without the radio button's indicator and spacing.
int RoomForText(const QAbstractButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const bool radio = qobject_cast<const QRadioButton*>(&button) != nullptr;
    const QRect contents =
        button.style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option,
                                       &button);
    return contents.width();
}

TEST(CaptionFit, EveryCaptionButRb6FitsItsControl) {
    auto form = MakePanel({"portA"});
    form->show();
    const QList<QAbstractButton*> buttons = form->findChildren<QAbstractButton*>();
    ASSERT_GE(buttons.size(), 9) << "three buttons and six range buttons";
    for (const QAbstractButton* button : buttons) {
        if (button->text().isEmpty()) continue; // the spin box's arrows
        const QFontMetrics metrics(button->font());
        const int text = metrics.horizontalAdvance(button->text());
        const int room = RoomForText(*button);
        const QString family = QFontInfo(button->font()).family();
        std::printf("caption %-20s \"%s\": %d px of text, %d px of room (control %d px), %s %d px%s\n",
                    qPrintable(button->objectName()), qPrintable(button->text()), text, room, button->width(),
                    qPrintable(family), button->font().pixelSize(), button->font().bold() ? " bold" : "");
        if (button->text() == QStringLiteral("100 000kHz - 8 000 000 MHz")) continue; // longer in any face
        EXPECT_LE(text, room) << button->text().toStdString() << " is clipped in " << family.toStdString();
    }
}

} // namespace
