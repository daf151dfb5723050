// The port box reads the port list again each time its list is opened: a
// device plugged in after start-up appears, sorted as at start, the text the
// user left stays, and a list that cannot be read leaves the old one.
#include "serial/EComPort.h"
#include "tests/panel/PanelFixture.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <deque>
#include <memory>
#include <optional>

namespace {

// A port list that changes between readings: each reading takes the next
// answer; an empty optional is a list that cannot be read.
struct ChangingPorts {
    std::deque<std::optional<QStringList>> answers;
    int readings = 0;
};

std::unique_ptr<TForm1> MakePanelReading(const std::shared_ptr<ChangingPorts>& ports) {
    testing_support::ClearBoxes();
    auto form = std::make_unique<TForm1>([ports]() -> std::vector<std::string> {
        ++ports->readings;
        if (ports->answers.empty()) return {};
        const std::optional<QStringList> answer = ports->answers.front();
        ports->answers.pop_front();
        if (!answer) throw EComPort(ComPortMessages::PortListFailed);
        return StdPorts(*answer);
    });
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
}

// Opens the list as a user does, by a click on the arrow, and closes it again.
void OpenListByMouse(TComboBox* box) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = true;
    const QRect arrow = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, arrow.center());
    EXPECT_TRUE(box->view()->isVisible()) << "the list did not open";
    box->hidePopup();
}

// The same from the keyboard. A list with no entries does not open (Qt's
// rule), but it is read all the same.
void OpenListByKey(TComboBox* box, bool opens = true) {
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(box->view()->isVisible(), opens);
    box->hidePopup();
}

TEST(PortListRefresh, EachOpeningReadsTheListAgain) {
    auto ports = std::make_shared<ChangingPorts>();
    ports->answers = {QStringList{"portB", "portA"},           // start-up
                      QStringList{"portC", "portA", "portb"},  // a device plugged in
                      std::nullopt,                            // the list cannot be read
                      QStringList{"portb", "portD"},           // one unplugged, another plugged in
                      QStringList{}};                          // none left
    auto form = MakePanelReading(ports);
    TComboBox* box = form->cbPort;
    EXPECT_EQ(box->Items().join(','), "portA,portB");
    EXPECT_EQ(box->Text(), "portA");
    EXPECT_EQ(ports->readings, 1);

    // The user types a port of their own, then opens the list.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "/dev/pts/77");
    OpenListByMouse(box);
    EXPECT_EQ(ports->readings, 2);
    EXPECT_EQ(box->Items().join(','), "portA,portb,portC") << "sorted as at start, ignoring case";
    EXPECT_EQ(box->Text(), "/dev/pts/77");

    // Unreadable: the old list stays, the text stays, no message.
    OpenListByKey(box);
    EXPECT_EQ(ports->readings, 3);
    EXPECT_EQ(box->Items().join(','), "portA,portb,portC");
    EXPECT_EQ(box->Text(), "/dev/pts/77");
    EXPECT_TRUE(testing_support::ShownBoxes().empty());

    // A listed entry chosen before the list changes stays chosen and marked.
    box->SetItemIndex(1);
    ASSERT_EQ(box->Text(), "portb");
    OpenListByMouse(box);
    EXPECT_EQ(ports->readings, 4);
    EXPECT_EQ(box->Items().join(','), "portb,portD");
    EXPECT_EQ(box->Text(), "portb");
    EXPECT_EQ(box->ItemIndex(), 0);

    // An empty list empties the list, not the box.
    OpenListByKey(box, false);
    EXPECT_EQ(ports->readings, 5);
    EXPECT_TRUE(box->Items().isEmpty());
    EXPECT_EQ(box->Text(), "portb");
    EXPECT_TRUE(testing_support::ShownBoxes().empty());
    EXPECT_FALSE(form->BComPort1->Connected());
}

} // namespace
