// Connect, Disconnect, the frequency command and every failure the user can
// meet on the way, driven through the window's controls.
#include "qt/Application.h"
#include "serial/EComPort.h"
#include "support/Holder.h"
#include "support/LockFiles.h"
#include "support/OpenCounter.h"
#include "tests/panel/PanelFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::ShownBoxes;

// The enabled state of the controls that change with the link.
struct Layout {
    // The order of these fields matters: LayoutOf and the three constants below fill them by
    // position, and all are bool, so a swapped pair would still compile.
    bool connect, port, disconnect, send, knob;
    friend bool operator==(const Layout&, const Layout&) = default;
};
// gtest finds this operator by argument lookup and uses it when a comparison fails; without it the
// report would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Layout& l) {
    return os << "connect " << l.connect << " port " << l.port << " disconnect " << l.disconnect << " send "
              << l.send << " knob " << l.knob;
}
Layout LayoutOf(const TForm1& f) {
    return {f.btnConnect->isEnabled(), f.cbPort->isEnabled(), f.btnDisconnect->isEnabled(), f.btnSend->isEnabled(),
            f.ak1->Enabled()};
}
constexpr Layout kAtStart{true, true, false, true, true};
constexpr Layout kConnected{false, false, true, true, true};
// Send and the knob are off here but on in kAtStart. A Connect from kAtStart therefore changes
// three controls (connect, port, disconnect), while one from this state changes all five.
constexpr Layout kDisconnected{true, true, false, false, false};

// A click as the user makes it, through the application's event delivery,
// so that a failure reaches the application's handler.
void UserClick(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

// The empty check matters because back() on an empty list is undefined. With no box shown the
// caller's comparison simply fails against an empty string.
QString LastBoxText() { return ShownBoxes().empty() ? QString() : ShownBoxes().back().Text; }

TEST(Link, ConnectSendDisconnect) {
    auto form = MakePanel();
    PtyPair pty;
    EXPECT_EQ(LayoutOf(*form), kAtStart);
    ConnectTo(*form, pty);
    EXPECT_EQ(LayoutOf(*form), kConnected);
    EXPECT_EQ(form->BComPort1->Port(), pty.SlavePath().toStdString()) << "a typed path is used unchanged";
    UserClick(form->btnSend);
    // The release is passed straight to the knob with the right button, because the send must not
    // depend on which button was used.
    form->ak1->MouseUp(TMouseButton::mbRight, 0, 0, 0);
    EXPECT_EQ(pty.ReadExactly("1000\r1000\r"), "1000\r1000\r") << "OK and a knob release, whichever button";
    UserClick(form->btnDisconnect);
    EXPECT_EQ(LayoutOf(*form), kDisconnected);
    EXPECT_FALSE(form->BComPort1->Connected());
    // click() does nothing on a disabled button, and the knob is called directly, past the
    // window's event delivery. Neither may write a byte or raise a box once the link is down.
    form->btnSend->click();
    form->ak1->MouseUp(TMouseButton::mbLeft, 0, 0, 0);
    EXPECT_EQ(pty.Unread(), "");
    EXPECT_TRUE(ShownBoxes().empty());
}

// Records, in order, the enabled changes of the controls that Connect and
// Disconnect switch.
struct EnabledChanges : QObject {
    std::vector<std::pair<QWidget*, bool>> seen;
    // The filter sits on the five widgets themselves. Qt drops a filter when its object is
    // destroyed, so this object may go before the form does.
    explicit EnabledChanges(TForm1& f) {
        for (QWidget* w : {static_cast<QWidget*>(f.btnConnect), static_cast<QWidget*>(f.cbPort),
                           static_cast<QWidget*>(f.btnDisconnect), static_cast<QWidget*>(f.btnSend),
                           static_cast<QWidget*>(f.ak1Widget)})
            w->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        // Qt sends EnabledChange after the state has switched, so isEnabled() already gives the
        // new value.
        if (e->type() == QEvent::EnabledChange) {
            auto* w = static_cast<QWidget*>(o);
            seen.emplace_back(w, w->isEnabled());
        }
        // False lets the event go on to the widget; true would swallow it and change the behaviour
        // being watched.
        return false;
    }
};

TEST(Link, ConnectSwitchesTheControlsInOrderAndLeavesTheFocusWhereAKeyDoesNothing) {
    auto form = MakePanel();
    PtyPair pty;
    // QApplication::focusWidget() reports a widget only while one of the program's windows is
    // active, so the focus checks below need this first.
    ASSERT_TRUE(ShowActive(*form));
    // Connect and disconnect once, so that every control switches on the
    // second Connect.
    ConnectTo(*form, pty);
    form->btnDisconnect->click();
    ASSERT_EQ(LayoutOf(*form), kDisconnected);

    EnabledChanges changes(*form);
    form->btnConnect->setFocus();
    // A push button clicks on the release of Space, so the Connect handler disables this button
    // while it still has the focus. That is the moment when Qt has to find the focus another
    // place.
    QTest::keyClick(form->btnConnect, Qt::Key_Space);
    ASSERT_EQ(LayoutOf(*form), kConnected);
    // Whole vectors are compared, so a control that flickers off and on, or switches out of turn,
    // fails the test even if the final layout is right.
    const std::vector<std::pair<QWidget*, bool>> expected = {
        {form->btnConnect, false}, {form->cbPort, false}, {form->btnDisconnect, true},
        {form->btnSend, true},     {form->ak1Widget, true},
    };
    EXPECT_EQ(changes.seen, expected);

    // No text caret left blinking, and a stray Space or Enter changes nothing.
    QWidget* focus = QApplication::focusWidget();
    // The cast gives null for a null pointer too, so having no focused widget at all also passes.
    EXPECT_FALSE(qobject_cast<QLineEdit*>(focus)) << "the caret of a text field would keep blinking";
    EXPECT_NE(focus, form->seFreq);
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        // The focus is looked up again for each key, since the key before may have moved it. With
        // no focus the key goes to the window, because keyClick needs a widget.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), key);
        EXPECT_EQ(LayoutOf(*form), kConnected);
    }
    // A known last command: anything a stray key sent would come before it.
    form->btnSend->click();
    EXPECT_EQ(pty.ReadExactly("1000\r"), "1000\r") << "nothing sent by a stray key";
    // A stray send would also carry 1000, so the read above would match it just as well. The
    // surplus command would show up here.
    EXPECT_EQ(pty.Unread(), "");
}

// Disconnect disables the button that has the focus; the focus must not
// fall to the port box, where a stray key would replace the port's name.
TEST(Link, DisconnectLeavesTheFocusWhereAKeyDoesNothing) {
    auto form = MakePanel();
    PtyPair pty;
    ASSERT_TRUE(ShowActive(*form));
    ConnectTo(*form, pty);
    ASSERT_EQ(LayoutOf(*form), kConnected);
    form->btnDisconnect->setFocus();
    QTest::keyClick(form->btnDisconnect, Qt::Key_Space);
    ASSERT_EQ(LayoutOf(*form), kDisconnected);

    QWidget* focus = QApplication::focusWidget();
    // The message dereferences focus, but gtest evaluates it only on failure, and the check can
    // fail only when focus is not null.
    EXPECT_FALSE(qobject_cast<QLineEdit*>(focus)) << "focus on a text field: " << focus->metaObject()->className();
    EXPECT_NE(focus, form->cbPort);
    EXPECT_NE(focus, form->seFreq);
    // X, Delete and Backspace would alter a text field, while Space and Return would press a
    // focused button. The layout check in the loop catches the second kind, the two text checks
    // after it the first.
    for (Qt::Key key : {Qt::Key_X, Qt::Key_Space, Qt::Key_Return, Qt::Key_Delete, Qt::Key_Backspace}) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), key);
        EXPECT_EQ(LayoutOf(*form), kDisconnected);
    }
    EXPECT_EQ(form->cbPort->Text().toStdString(), pty.SlavePath().toStdString()) << "the port's name stays";
    EXPECT_EQ(form->seFreq->Text().toStdString(), "1000");
    EXPECT_EQ(pty.Unread(), "") << "nothing sent by a stray key";
}

// Return and keypad Enter click the push button that has the focus, as
// Space does; no button is a default button, so Enter anywhere else, or
// with a modifier, does nothing.
TEST(Link, EnterClicksTheFocusedButtonAndNothingElse) {
    auto form = MakePanel();
    PtyPair pty;
    ASSERT_TRUE(ShowActive(*form));
    form->cbPort->SetText(pty.SlavePath());
    form->btnConnect->setFocus();
    QTest::keyClick(form->btnConnect, Qt::Key_Return);
    ASSERT_EQ(LayoutOf(*form), kConnected);

    form->btnSend->setFocus();
    QTest::keyClick(form->btnSend, Qt::Key_Return);
    QTest::keyClick(form->btnSend, Qt::Key_Enter, Qt::KeypadModifier);
    // Ten bytes are two commands of five: one for Return, one for keypad Enter.
    EXPECT_EQ(pty.ReadExactly(10), "1000\r1000\r");
    // Nothing is checked right after these two. A command they sent would still be on the line and
    // be found as a surplus by the reads further down.
    QTest::keyClick(form->btnSend, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(form->btnSend, Qt::Key_Return, Qt::ControlModifier);

    // Enter on the other controls, and on the window itself.
    for (QWidget* w : {static_cast<QWidget*>(form->seFreq), static_cast<QWidget*>(form->ak1Widget),
                       static_cast<QWidget*>(form->rb2), static_cast<QWidget*>(form.get())}) {
        w->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, key,
                            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        }
    }
    // OK last: its command is the first thing on the line when nothing came before it.
    QTest::mouseClick(form->btnSend, Qt::LeftButton);
    EXPECT_EQ(pty.ReadExactly(5), "1000\r") << "only a focused button's Enter sends";
    EXPECT_EQ(pty.Unread(), "");
    EXPECT_EQ(LayoutOf(*form), kConnected);
    for (TButton* b : {form->btnConnect, form->btnDisconnect, form->btnSend})
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->text().toStdString();

    form->btnDisconnect->setFocus();
    QTest::keyClick(form->btnDisconnect, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(LayoutOf(*form), kDisconnected);
    EXPECT_TRUE(ShownBoxes().empty());
}

TEST(Link, SentValueIsClampedToTheGeneratorsRange) {
    auto form = MakePanel();
    PtyPair pty;
    ConnectTo(*form, pty);
    // Values outside 1 to 8000000 go to the nearer end: 0 and -5 send 1, and 8000001 sends
    // 8000000. Text that is no number sends 1, and so does 2147483648, one more than a signed
    // 32-bit integer holds, although 2147483647 sends the upper limit. A leading $ means
    // hexadecimal, so $10 sends 16.
    const std::pair<const char*, const char*> rows[] = {
        {"1", "1\r"},           {"0", "1\r"},       {"-5", "1\r"},
        {"abc", "1\r"},         {"", "1\r"},        {"7999999", "7999999\r"},
        {"8000000", "8000000\r"}, {"8000001", "8000000\r"}, {"2147483647", "8000000\r"},
        {"2147483648", "1\r"},  {"$10", "16\r"},
    };
    for (auto [text, bytes] : rows) {
        form->seFreq->SetText(text);
        form->btnSend->click();
        // The answer is read before the next row is typed, so a wrong command is reported with the
        // text that caused it.
        EXPECT_EQ(pty.ReadExactly(bytes), bytes) << "spin box holding \"" << text << "\"";
    }
    EXPECT_EQ(pty.Unread(), "");
}

TEST(Link, ConnectFailuresShowTheirMessageAndChangeNothing) {
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.txt");
    {
        // The inner scope closes the file, and so flushes it, before any panel tries it as a port.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // A missing path, a plain file and a directory all count as no such port. /dev/null is a
    // character device that can be opened but has no terminal settings, so it gets as far as the
    // next stage and its different message.
    const std::pair<QString, QString> cases[] = {
        {dir.filePath("nothing-here"), "Попытка открыть несуществующий COM-порт."},
        {file, "Попытка открыть несуществующий COM-порт."},
        {dir.path(), "Попытка открыть несуществующий COM-порт."},
        {"/dev/null", "Ошибка функции SetupComm."},
    };
    for (const auto& [port, message] : cases) {
        auto form = MakePanel();
        form->cbPort->SetText(port);
        // Standard error is redirected for the whole process until GetCapturedStderr. No ASSERT
        // may stand between the two, since its early return would leave the capture running.
        testing::internal::CaptureStderr();
        UserClick(form->btnConnect);
        const std::string errors = testing::internal::GetCapturedStderr();
        // This must be an ASSERT, because the next line takes element 0.
        ASSERT_EQ(ShownBoxes().size(), 1u) << port.toStdString();
        const TApplication::TMessageBox& box = ShownBoxes()[0];
        EXPECT_EQ(box.Text, message);
        EXPECT_EQ(box.Caption, "fgen-panel");
        EXPECT_EQ(box.Icon, QMessageBox::Critical);
        EXPECT_EQ(box.Buttons, QMessageBox::Ok);
        EXPECT_EQ(box.ButtonCount, 1) << "one OK button, no \"Show Details...\"";
        EXPECT_TRUE(box.DetailedText.isEmpty());
        // The system's reason goes to standard error, with the message, on one line.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        // rfind with position 0 can match only at the start, so this is a prefix test. The
        // system's reason after the path is left open, as its wording varies.
        EXPECT_EQ(errors.rfind("fgen-panel: " + message.toStdString() + " (" + port.toStdString(), 0), 0u) << errors;
        EXPECT_EQ(LayoutOf(*form), kAtStart);
        EXPECT_FALSE(form->BComPort1->Connected());
        EXPECT_EQ(form->cbPort->Text(), port) << "the user can correct the name and try again";
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A Connect that truncated the file or wrote to it before refusing would show here.
    EXPECT_EQ(f.readAll(), "keep me");
}

// Everything a refused Connect must leave as it was.
struct Controls {
    Layout Enabled;
    QString Port, Frequency, Readout;
    std::int32_t Knob;
    friend bool operator==(const Controls&, const Controls&) = default;
};
std::ostream& operator<<(std::ostream& os, const Controls& c) {
    return os << c.Enabled << " port " << c.Port.toStdString() << " frequency " << c.Frequency.toStdString()
              << " readout " << c.Readout.toStdString() << " knob " << c.Knob;
}
Controls ControlsOf(const TForm1& f) {
    return {LayoutOf(f), f.cbPort->Text(), f.seFreq->Text(), f.lbFreq->CaptionText(), f.ak1->Position()};
}

TEST(Link, PortHeldByAnotherProgram) {
    // The ways another program holds a port; "@dev" stands for the port,
    // "@lock" for the lock file named after it. Every open of a real port
    // raises DTR and RTS on it, so a held port is refused without being
    // opened, except where only an open can tell: exclusive mode, to root
    // (anyone else's open of it fails before it reaches the line).
    struct Case {
        const char* Name;
        // These are the arguments for the holder process, with the two placeholders replaced
        // inside the loop, once the pseudo-terminal and its lock names exist.
        QStringList Holder;
        bool NeedsTheLockFolder;
        int Opens;
    };
    const Case cases[] = {
        {"the panel's component", {"@dev"}, false, 0},
        {"flock", {"--flock", "@dev"}, false, 0},
        {"exclusive mode", {"--excl", "@dev"}, false, ::geteuid() == 0 ? 1 : 0},
        {"lock file", {"--lock-file", "@lock"}, true, 0},
    };
    const bool lockFolder = lock_files::FolderWritable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsTheLockFolder && !lockFolder) continue;
        PtyPair pty;
        // Declared before the form and the holder, so it is destroyed after both, when neither can
        // still be using the port.
        LockFileCleanup cleanup(lock_files::NamesOfDevice(pty.SlavePath()));
        auto form = MakePanel();
        QStringList arguments;
        for (const QString& a : c.Holder)
            arguments << (a == "@dev" ? pty.SlavePath() : a == "@lock" ? cleanup.Names().first() : a);
        PortHolderProcess holder(arguments);
        // The hold must be confirmed before Connect is clicked; otherwise the panel could get the
        // port first and the failure would point at the wrong side.
        ASSERT_TRUE(holder.Held()) << holder.FirstLine().toStdString();
        form->cbPort->SetText(pty.SlavePath());
        const Controls before = ControlsOf(*form);
        // Counting starts after the holder has taken the port, so the holder's own open is not
        // included.
        OpenCounter opens(pty.SlavePath());
        ASSERT_TRUE(opens.Watching());
        UserClick(form->btnConnect);
        EXPECT_EQ(ShownBoxes().size(), 1u);
        EXPECT_EQ(LastBoxText(), "Порт занят другой программой.");
        EXPECT_EQ(ControlsOf(*form), before);
        EXPECT_FALSE(form->BComPort1->Connected());
        EXPECT_EQ(opens.Opens(), c.Opens) << "opens of the device by the refused Connect";
        EXPECT_EQ(pty.Unread(), "") << "nothing written on a line that is in use";
        holder.Stop();
        ShownBoxes().clear();
        // The same form and the same port name now succeed, which shows that the holder alone
        // caused the refusal and that the refused attempt left nothing behind.
        UserClick(form->btnConnect);
        EXPECT_TRUE(ShownBoxes().empty());
        EXPECT_EQ(LayoutOf(*form), kConnected);
    }
    // GTEST_SKIP returns from the test, so it comes after the loop: the cases that need no lock
    // file have run by then.
    if (!lockFolder) GTEST_SKIP() << lock_files::Folder().toStdString() << " is not writable: no lock file tried";
}

TEST(Link, ASecondPanelCannotTakeThePortTheFirstHolds) {
    PtyPair pty;
    LockFileCleanup cleanup(lock_files::NamesOfDevice(pty.SlavePath()));
    // Both panels live in this one process, so the refusal cannot rest on a lock that conflicts
    // only between processes.
    auto first = MakePanel();
    auto second = MakePanel();
    ConnectTo(*first, pty);
    ASSERT_EQ(LayoutOf(*first), kConnected);
    second->cbPort->SetText(pty.SlavePath());
    const Controls before = ControlsOf(*second);
    UserClick(second->btnConnect);
    EXPECT_EQ(LastBoxText(), "Порт занят другой программой.");
    EXPECT_EQ(ControlsOf(*second), before);
    EXPECT_FALSE(second->BComPort1->Connected());
    UserClick(first->btnSend);
    EXPECT_EQ(pty.ReadExactly("1000\r"), "1000\r") << "the first panel's link is untouched";
    EXPECT_EQ(pty.Unread(), "");

    UserClick(first->btnDisconnect);
    ShownBoxes().clear();
    UserClick(second->btnConnect);
    EXPECT_TRUE(ShownBoxes().empty()) << LastBoxText().toStdString();
    EXPECT_EQ(LayoutOf(*second), kConnected);
}

TEST(Link, FarEndVanishing) {
    auto form = MakePanel();
    PtyPair pty;
    ConnectTo(*form, pty);
    // With the master closed, writes to the slave side fail, which stands for an unplugged device.
    pty.CloseMaster();
    UserClick(form->btnSend);
    EXPECT_EQ(LastBoxText(), "Ошибка записи в порт.");
    EXPECT_EQ(LayoutOf(*form), kConnected) << "a failed send leaves the link as it was";
    UserClick(form->btnSend);
    EXPECT_EQ(ShownBoxes().size(), 2u) << "the next trigger tries again";

    // Sitting on a hung-up line costs nothing.
    const double before = ProcessCpuMs();
    QTest::qWait(1000);
    // A wait on a hung-up descriptor returns at once, so a loop that kept polling it would burn
    // most of the 1000 ms. The limit of 300 ms leaves room for ordinary event handling.
    EXPECT_LT(ProcessCpuMs() - before, 300.0);

    UserClick(form->btnDisconnect);
    EXPECT_EQ(ShownBoxes().size(), 2u);
    EXPECT_EQ(LayoutOf(*form), kDisconnected);
}

TEST(Link, ClosingTheWindowReleasesThePort) {
    PtyPair pty;
    {
        auto form = MakePanel();
        ConnectTo(*form, pty);
        ASSERT_TRUE(form->BComPort1->Connected());
    }
    // The pseudo-terminal outlives the form's scope, so another process can try the port while the
    // line still exists.
    PortHolderProcess next(pty.SlavePath());
    EXPECT_TRUE(next.Held()) << next.FirstLine().toStdString();
}

TEST(Link, PortListIsSortedIgnoringCaseAndFirstEntrySelected) {
    struct Case {
        QStringList given, listed;
        QString shown;
    };
    // Names compare character by character, not by number, so COM10 comes before COM2. In the last
    // row a null character inside the name is dropped; it is joined on as a QChar because a plain
    // literal would end there.
    const Case cases[] = {
        {{"COM2", "COM10", "COM1"}, {"COM1", "COM10", "COM2"}, "COM1"},
        {{"com3", "COM2", "Com1"}, {"Com1", "COM2", "com3"}, "Com1"},
        {{QString("CO") + QChar(0) + "M4"}, {"COM4"}, "COM4"},
    };
    for (const Case& c : cases) {
        auto form = MakePanel(c.given);
        EXPECT_EQ(form->cbPort->Items(), c.listed);
        EXPECT_EQ(form->cbPort->ItemIndex(), 0);
        EXPECT_EQ(form->cbPort->Text(), c.shown);
    }
    auto empty = MakePanel({});
    EXPECT_TRUE(empty->cbPort->Items().isEmpty());
    EXPECT_EQ(empty->cbPort->ItemIndex(), -1);
    EXPECT_TRUE(ShownBoxes().empty());
}

TEST(Link, UnreadablePortListIsReportedAndTheWindowStillOpens) {
    // The form is built directly here, not through MakePanel, so that its constructor meets the
    // failure; boxes from earlier tests are cleared by hand.
    testing_support::ClearBoxes();
    // The return type is written out because a lambda that only throws would be deduced as
    // returning void.
    TForm1 form([]() -> std::vector<std::string> { throw EComPort(ComPortMessages::PortListFailed); });
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].Text, "Ошибка обращения к системному реестру.");
    EXPECT_EQ(ShownBoxes()[0].Caption, "fgen-panel");
    EXPECT_TRUE(form.cbPort->Items().isEmpty());
    EXPECT_EQ(form.cbPort->Text(), "cbPort");
    EXPECT_EQ(form.seFreq->Value(), 1000) << "the range was applied before the list was read";
}

TEST(Link, FailureInAnyHandlerIsShownAndTheProgramGoesOn) {
    auto form = MakePanel();
    // A std::runtime_error is not one of the port's own exceptions, so this shows that the
    // application's handler takes others as well.
    form->btnSend->OnClick = [](TObject*) { throw std::runtime_error("boom!"); };
    UserClick(form->btnSend);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].Text, "boom!") << "no full stop after a character below it";
    UserClick(form->btnSend);
    EXPECT_EQ(ShownBoxes().size(), 2u);
}

TEST(Application, TitleAndFullStopRules) {
    // The title ends at the first dot, and a name all in capitals keeps only its first one:
    // FGEN.Panel.exe gives Fgen. Mixed case, as in Project1, stays as it is.
    const std::pair<const char*, const char*> titles[] = {
        {"fgen-panel", "fgen-panel"}, {"Project1.exe", "Project1"}, {"FGEN.Panel.exe", "Fgen"},
        {"X", "X"},                   {"", ""},
    };
    for (auto [file, title] : titles) EXPECT_EQ(TApplication::TitleFromFileName(file), title) << file;
    // A stop is added when the last character's code is above that of the full stop (46): the
    // digit 9 is 57 and gets one, the comma is 44 and does not. An empty message stays empty.
    const std::pair<const char*, const char*> messages[] = {
        {"Порт занят другой программой", "Порт занят другой программой."},
        {"ends with 9", "ends with 9."},
        {"already.", "already."},
        {"comma,", "comma,"},
        {"", ""},
    };
    for (auto [m, shown] : messages) EXPECT_EQ(TApplication::MessageWithStop(QString::fromUtf8(m)), QString::fromUtf8(shown));
}

} // namespace
