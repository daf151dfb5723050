#include "qt/Controls.h"

#include "qt/Application.h"

#include <QAccessible>
#include <QAccessibleWidget>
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
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

namespace {

// A range button as assistive technology sees it. Qt's own interface for
// radio buttons reports only the mark and the caption as the button's
// extent; the whole rectangle takes a click here, so that is the extent.
class TRadioButtonAccessible : public QAccessibleWidget {
public:
    explicit TRadioButtonAccessible(TRadioButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {
        addControllingSignal(QStringLiteral("toggled(bool)"));
    }

    QRect rect() const override { return QAccessibleWidget::rect(); }

    QString text(QAccessible::Text type) const override {
        if (type != QAccessible::Name) return QAccessibleWidget::text(type);
        const QString name = widget()->accessibleName();
        return name.isEmpty() ? Button()->text() : name;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Button()->isChecked();
        return state;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override {
        if (actionName != toggleAction()) return QAccessibleWidget::doAction(actionName);
        if (!widget()->isEnabled()) return;
        Button()->setFocus();
        Button()->toggle();
    }

private:
    TRadioButton* Button() const { return static_cast<TRadioButton*>(widget()); }
};

QAccessibleInterface* RadioButtonAccessibleFactory(const QString&, QObject* object) {
    if (auto* button = dynamic_cast<TRadioButton*>(object)) return new TRadioButtonAccessible(button);
    return nullptr;
}

} // namespace

TRadioButton::TRadioButton(QWidget* parent, const QString& caption) : QRadioButton(parent) {
    static const bool accessible = [] {
        QAccessible::installFactory(RadioButtonAccessibleFactory);
        return true;
    }();
    (void)accessible;
    // The caption is set only now that the button is a TRadioButton: Qt
    // makes the button's accessible interface when the text is set, and
    // keeps the one it made. One made while the base was being built is Qt's
    // own; it is dropped so that the next query makes ours.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(this);
    if (made && !dynamic_cast<TRadioButtonAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    setText(caption);
    connect(this, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked && OnClick) RunHandled([this] { OnClick(this); });
    }, Qt::DirectConnection);
}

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
    const QString shown = currentText();
    const QSignalBlocker blocker(this);
    clear();
    addItems(items);
    setCurrentIndex(-1);
    setEditText(shown);
}

void TComboBox::showPopup() {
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
    if (!fAccessibleTitle.isEmpty()) setAccessibleName(fAccessibleTitle + QStringLiteral(": ") + text());
}
