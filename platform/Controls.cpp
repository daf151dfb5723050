/*
 * Gives Qt widgets assignable callbacks that receive the sender and run through RunHandled when
 * set. The buttons forward Qt's signals to theirs, while the combo box calls its own just before
 * the popup opens. The form has a fixed size and is centred twice, by client area on construction
 * and by frame on first show. The label refits its size and accessible name whenever its caption
 * is set.
 */
#include "platform/Controls.h"

#include "platform/Application.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

TForm::TForm(int clientWidth, int clientHeight) : QWidget(nullptr) {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(clientWidth, clientHeight);
    // Centred before the window exists, so that it never appears elsewhere
    // first; showEvent corrects for the frame once it is known.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect client(QPoint(0, 0), size());
        client.moveCenter(screen->availableGeometry().center());
        move(client.topLeft());
    }
}

void TForm::showEvent(QShowEvent* event) {
    // Only the first show centres the window, so one that was moved stays put when hidden and
    // shown again.
    if (!fPlaced) {
        fPlaced = true;
        if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

TButton::TButton(QWidget* parent, const QString& caption) : QPushButton(caption, parent) {
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick) RunHandled([this] { OnClick(this); });
    }, Qt::DirectConnection);
}

void TButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier, which is masked out so that both Enter keys click. With
    // Shift, Ctrl or Alt held, the key goes to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

TRadioButton::TRadioButton(QWidget* parent, const QString& caption) : QRadioButton(caption, parent) {
    connect(this, &QRadioButton::toggled, this, [this](bool checked) {
        // toggled also fires on the button that loses its check, hence the test. Checking a button
        // from code runs OnClick too; clicking one of a group that is already checked does not.
        if (checked && OnClick) RunHandled([this] { OnClick(this); });
    }, Qt::DirectConnection);
}

// The whole rectangle takes the click, including the space beyond the caption.
bool TRadioButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
}

QStringList TComboBox::Items() const {
    QStringList items;
    for (int i = 0; i < count(); ++i) items << itemText(i);
    return items;
}

void TComboBox::SetItems(const QStringList& items) {
    // clear() empties the edit field and addItems may select the first item, so the text is saved,
    // the selection dropped and the text put back, with this box's signals blocked throughout.
    const QString shown = currentText();
    const QSignalBlocker blocker(this);
    clear();
    addItems(items);
    setCurrentIndex(-1);
    setEditText(shown);
}

void TComboBox::showPopup() {
    // The handler comes first so that the popup shows a list it has just refilled.
    if (OnDropDown) RunHandled([this] { OnDropDown(this); });
    QComboBox::showPopup();
}

void TComboBox::SetItemIndex(int index) {
    if (index >= 0 && index < count())
        setCurrentIndex(index);
    else
        setCurrentIndex(-1);
}

TLabel::TLabel(QWidget* parent, const QString& caption) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    SetCaptionText(caption);
}

void TLabel::SetCaptionText(const QString& caption) {
    setText(caption);
    adjustSize();
    UpdateAccessibleName();
}

void TLabel::SetAccessibleTitle(const QString& title) {
    fAccessibleTitle = title;
    UpdateAccessibleName();
}

void TLabel::UpdateAccessibleName() {
    // Title "Port" with text "A" gives "Port: A"; an empty title leaves the name untouched.
    if (!fAccessibleTitle.isEmpty()) setAccessibleName(fAccessibleTitle + QStringLiteral(": ") + text());
}
