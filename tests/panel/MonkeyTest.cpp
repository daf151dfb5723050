// A monkey on the live window: a long stream of random but reproducible user
// input on the real TForm1, connected to pseudo-terminals. Clicks and drags
// anywhere (the knob included), wheel turns, keys of every kind into whichever
// control has the focus, typing and pasting into the spin box, range changes,
// Connect and Disonnect, connects to bad paths, and the far end hanging up.
//
// After every step: every byte that reached a line is a well-formed command,
// and the commands are exactly the sends the panel made, in order. The sends
// are observed from outside: a recorder runs after the panel's own handler
// of each trigger (the OK button's click, the knob's release, a radio button
// becoming checked) and notes the spin box's value, clamped, whenever the port
// is open. Also checked: the buttons follow the link, the readout shows the
// spin box's value, every message box is one of the serial link's messages.
//
// FGEN_MONKEY_SEED replays a run (the seed is printed); FGEN_MONKEY_EVENTS sets
// its length (default 3000).
#include "qt/Readout.h"
#include "serial/EComPort.h"
#include "tests/panel/PanelFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using testing_support::ShownBoxes;

unsigned long EnvNumber(const char* name, unsigned long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoul(text, nullptr, 0) : fallback;
}

// One pseudo-terminal the panel may be connected to, with what has arrived on
// its line and the commands still expected there.
struct Line {
    std::unique_ptr<PtyPair> pty;
    QString path;
    std::string received; // bytes not yet matched to a send
    std::deque<std::string> expected;
    int commands = 0;
};

// Keys of every kind: printable characters, editing and moving keys,
// function keys, modifiers alone, the menu key.
struct Key {
    Qt::Key key;
    const char* text;
};
const Key kKeys[] = {
    {Qt::Key_0, "0"}, {Qt::Key_1, "1"}, {Qt::Key_5, "5"}, {Qt::Key_8, "8"}, {Qt::Key_9, "9"},
    {Qt::Key_Plus, "+"}, {Qt::Key_Minus, "-"}, {Qt::Key_Period, "."}, {Qt::Key_Comma, ","},
    {Qt::Key_Dollar, "$"}, {Qt::Key_X, "x"}, {Qt::Key_A, "a"}, {Qt::Key_C, "c"}, {Qt::Key_V, "v"},
    {Qt::Key_Z, "z"}, {Qt::Key_Y, "y"}, {Qt::Key_F, "f"}, {Qt::Key_Space, " "}, {Qt::Key_Slash, "/"},
    {Qt::Key_Tab, "\t"}, {Qt::Key_Backtab, ""}, {Qt::Key_Return, "\r"}, {Qt::Key_Enter, "\r"},
    {Qt::Key_Escape, "\x1b"}, {Qt::Key_Backspace, "\b"}, {Qt::Key_Delete, "\x7f"}, {Qt::Key_Insert, ""},
    {Qt::Key_Home, ""}, {Qt::Key_End, ""}, {Qt::Key_Left, ""}, {Qt::Key_Right, ""}, {Qt::Key_Up, ""},
    {Qt::Key_Down, ""}, {Qt::Key_PageUp, ""}, {Qt::Key_PageDown, ""}, {Qt::Key_F1, ""}, {Qt::Key_F4, ""},
    {Qt::Key_F10, ""}, {Qt::Key_Menu, ""}, {Qt::Key_Shift, ""}, {Qt::Key_Control, ""}, {Qt::Key_Alt, ""},
    {Qt::Key_Meta, ""}, {Qt::Key_CapsLock, ""}, {Qt::Key_unknown, "\u00e9"}, {Qt::Key_unknown, "\u0661"},
};

const char* const kPanelMessages[] = {
    ComPortMessages::NoSuchPort,       ComPortMessages::PortBusy,           ComPortMessages::SetupCommFailed,
    ComPortMessages::SetCommStateFailed, ComPortMessages::SetCommTimeoutsFailed, ComPortMessages::PurgeCommFailed,
    ComPortMessages::WriteFailed,
};

class Monkey {
public:
    explicit Monkey(unsigned long seed) : fRandom(seed) {
        fBadPaths = {fScratch.path() + "/no-such-port", fScratch.path(), fScratch.path() + "/plain-file",
                     "/nonexistent/fgen-monkey/tty0"};
        QFile plain(fScratch.path() + "/plain-file");
        plain.open(QIODevice::WriteOnly);
        plain.write("not a terminal\n");
        NewLine();
        // The port list (read at start-up and whenever the port box opens)
        // holds this test's own live pseudo-terminals and bad paths only.
        testing_support::ClearBoxes();
        fForm = std::make_unique<TForm1>([this] { return StdPorts(OwnPorts()); });
        Observe();
    }

    TForm1& Form() { return *fForm; }

    void Show() {
        fForm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fForm.get()));
        fForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(fForm.get()));
    }

    // One random step; returns its name.
    const char* Step() {
        // The offscreen platform gives the activation back to no window when
        // a popup (a menu, the port list) closes; a user would click the
        // window again.
        if (!QApplication::activePopupWidget() && QApplication::activeWindow() != fForm.get()) {
            fForm->activateWindow();
            if (!QTest::qWaitForWindowActive(fForm.get(), 5000)) ADD_FAILURE() << "the window did not become active";
        }
        const int pick = Uniform(0, 999);
        if (pick < 220) return Click();
        if (pick < 360) return Drag();
        if (pick < 400) return Hover();
        if (pick < 420) return Wheel();
        if (pick < 660) return KeyIntoFocus();
        if (pick < 720) return TypeIntoSpinBox();
        if (pick < 750) return PasteIntoSpinBox();
        if (pick < 820) return ClickRange();
        if (pick < 880) return ConnectSomewhere();
        if (pick < 915) return ClickAt(fForm->btnDisconnect, "Disonnect");
        if (pick < 995) return ClickAt(fForm->btnSend, "OK");
        return HangUp();
    }

    // What must hold after every step. Fails the test with `what` on the first fault.
    void Check(long step, const char* what) {
        QCoreApplication::processEvents();
        for (Line& line : fLines) Collect(line, step, what);
        const bool connected = fForm->BComPort1->Connected();
        ASSERT_EQ(fForm->btnConnect->isEnabled(), !connected) << "step " << step << " " << what;
        ASSERT_EQ(fForm->btnDisconnect->isEnabled(), connected) << "step " << step << " " << what;
        ASSERT_EQ(fForm->cbPort->isEnabled(), !connected) << "step " << step << " " << what;
        ASSERT_EQ(fForm->lbFreq->CaptionText(), FrequencyReadout(fForm->seFreq->Value(), fForm->DecimalSeparator()))
            << "step " << step << " " << what;
        for (; fBoxesSeen < ShownBoxes().size(); ++fBoxesSeen) {
            const QString text = ShownBoxes()[fBoxesSeen].Text;
            const bool known = std::any_of(std::begin(kPanelMessages), std::end(kPanelMessages),
                                           [&](const char* m) { return text == QString::fromUtf8(m) + "."; });
            ASSERT_TRUE(known) << "step " << step << " " << what << ": message box \"" << text.toStdString() << '"';
            ++fBoxCounts[text.toStdString()];
        }
    }

    void Summary(long events, qint64 ms) const {
        int sent = 0;
        for (const Line& line : fLines) sent += line.commands;
        std::printf("monkey: %ld events in %lld ms, %d commands checked on %zu lines, %d hang-ups\n", events,
                    static_cast<long long>(ms), sent + fCommandsOnClosedLines, fLines.size(), fHangUps);
        for (const auto& [trigger, count] : fSends) std::printf("monkey: sends on %s x%d\n", trigger.c_str(), count);
        for (const auto& [text, count] : fBoxCounts)
            std::printf("monkey: message box \"%s\" x%d\n", text.c_str(), count);
    }

private:
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(fRandom); }
    bool Chance(int percent) { return Uniform(0, 99) < percent; }
    QWindow* Window() const { return fForm->windowHandle(); }

    void NewLine() {
        Line line;
        line.pty = std::make_unique<PtyPair>();
        line.path = line.pty->SlavePath();
        fLines.push_back(std::move(line));
    }

    // The recorders, connected after the panel's own handlers.
    void Observe() {
        QObject::connect(fForm->btnSend, &QPushButton::clicked, fForm.get(), [this] { RecordSend("OK"); },
                         Qt::DirectConnection);
        for (TRadioButton* rb : {fForm->rb1, fForm->rb2, fForm->rb3, fForm->rb4, fForm->rb5, fForm->rb6}) {
            QObject::connect(rb, &QRadioButton::toggled, fForm.get(), [this](bool checked) {
                if (checked) RecordSend("range");
            }, Qt::DirectConnection);
        }
        auto panelRelease = fForm->ak1->OnMouseUp;
        fForm->ak1->OnMouseUp = [this, panelRelease](TObject* s, TMouseButton b, TShiftState sh, std::int32_t x,
                                                     std::int32_t y) {
            panelRelease(s, b, sh, x, y);
            RecordSend("knob release");
        };
        // Never a device of the machine: whatever the monkey typed into the
        // port box, Connect sees one of this test's own lines or a bad path.
        auto panelConnect = fForm->btnConnect->OnClick;
        fForm->btnConnect->OnClick = [this, panelConnect](TObject* s) {
            if (!IsOwnPort(fForm->cbPort->Text())) fForm->cbPort->SetText(fBadPaths.front());
            panelConnect(s);
        };
    }

    QStringList OwnPorts() const {
        QStringList ports = fBadPaths;
        for (const Line& line : fLines)
            if (line.pty) ports << line.path;
        return ports;
    }
    bool IsOwnPort(const QString& text) const { return OwnPorts().contains(text); }

    void RecordSend(const char* trigger) {
        if (!fForm->BComPort1->Connected()) return;
        ++fSends[trigger];
        const std::int64_t value = std::clamp<std::int64_t>(fForm->seFreq->Value(), 1, 8000000);
        for (Line& line : fLines) {
            if (line.pty && line.path == QString::fromStdString(fForm->BComPort1->Port()))
                line.expected.push_back(std::to_string(value) + "\r");
        }
    }

    // Reads what arrived and matches it, command by command, to the sends.
    void Collect(Line& line, long step, const char* what) {
        if (!line.pty) return;
        // A write is on the line when it returns, but the master may see it a
        // moment later: wait for what is still owed, within reason.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            line.received += line.pty->ReadAvailable(0, 50);
            std::size_t owed = 0;
            for (const std::string& c : line.expected) owed += c.size();
            if (line.received.size() >= owed || waited.elapsed() > 5000) break;
            line.received += line.pty->ReadAvailable(20, 200);
        }
        for (std::size_t end; (end = line.received.find('\r')) != std::string::npos;) {
            const std::string command = line.received.substr(0, end + 1);
            line.received.erase(0, end + 1);
            ASSERT_TRUE(WellFormed(command)) << "step " << step << " " << what << ": malformed \"" << command << '"';
            ASSERT_FALSE(line.expected.empty())
                << "step " << step << " " << what << ": \"" << command << "\" arrived, but no send was made";
            ASSERT_EQ(command, line.expected.front()) << "step " << step << " " << what;
            line.expected.pop_front();
            ++line.commands;
        }
        ASSERT_LE(line.received.size(), 7u) << "step " << step << " " << what << ": no carriage return after \""
                                            << line.received << '"';
        ASSERT_TRUE(line.expected.empty() && line.received.empty())
            << "step " << step << " " << what << ": " << line.expected.size() << " sends never arrived";
    }

    static bool WellFormed(const std::string& c) {
        const std::string digits = c.substr(0, c.size() - 1);
        if (digits.empty() || digits.size() > 7 || digits[0] == '0' || c.back() != '\r') return false;
        if (!std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '9'; })) return false;
        const long value = std::stol(digits);
        return value >= 1 && value <= 8000000;
    }

    QPoint AnywhereInWindow() { return {Uniform(-4, fForm->width() + 4), Uniform(-4, fForm->height() + 4)}; }
    QPoint InKnob() {
        const QRect k = fForm->ak1Widget->geometry();
        return {Uniform(k.left(), k.right()), Uniform(k.top(), k.bottom())};
    }
    Qt::MouseButton AButton() {
        const int b = Uniform(0, 9);
        return b < 7 ? Qt::LeftButton : b < 9 ? Qt::RightButton : Qt::MiddleButton;
    }
    Qt::KeyboardModifiers SomeModifiers() {
        Qt::KeyboardModifiers m;
        if (Chance(15)) m |= Qt::ShiftModifier;
        if (Chance(10)) m |= Qt::ControlModifier;
        if (Chance(5)) m |= Qt::AltModifier;
        if (Chance(3)) m |= Qt::MetaModifier;
        return m;
    }

    const char* Click() {
        const Qt::MouseButton b = AButton();
        const QPoint at = Chance(30) ? InKnob() : AnywhereInWindow();
        if (Chance(10))
            QTest::mouseDClick(Window(), b, SomeModifiers(), at);
        else
            QTest::mouseClick(Window(), b, SomeModifiers(), at);
        return "click";
    }

    // A press, a few moves (anywhere, also outside the window), maybe a
    // second button on the way, and the release.
    const char* Drag() {
        const Qt::MouseButton b = Chance(85) ? Qt::LeftButton : AButton();
        QPoint at = Chance(60) ? InKnob() : AnywhereInWindow();
        QTest::mousePress(Window(), b, {}, at);
        for (int n = Uniform(1, 8); n > 0; --n) {
            at = Chance(70) ? InKnob() : QPoint(Uniform(-200, 600), Uniform(-200, 500));
            QTest::mouseMove(Window(), at);
        }
        if (Chance(10)) {
            const Qt::MouseButton other = b == Qt::LeftButton ? Qt::RightButton : Qt::LeftButton;
            QTest::mousePress(Window(), other, {}, at);
            QTest::mouseRelease(Window(), other, {}, at);
        }
        QTest::mouseRelease(Window(), b, {}, at);
        return "drag";
    }

    const char* Hover() {
        for (int n = Uniform(1, 5); n > 0; --n) QTest::mouseMove(Window(), Chance(50) ? InKnob() : AnywhereInWindow());
        return "hover";
    }

    const char* Wheel() {
        const QPoint at = Chance(50) ? InKnob() : AnywhereInWindow();
        QWidget* target = fForm->childAt(at);
        if (!target) target = fForm.get();
        const QPoint local = target->mapFrom(fForm.get(), at);
        QWheelEvent wheel(local, target->mapToGlobal(local), {}, QPoint(0, Chance(50) ? 120 : -120), Qt::NoButton,
                          SomeModifiers(), Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        return "wheel";
    }

    void SendKey(QWidget* to, const Key& k, Qt::KeyboardModifiers modifiers) {
        if (k.key == Qt::Key_unknown) {
            const QString text = QString::fromUtf8(k.text);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, modifiers, text);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, modifiers, text);
            QApplication::sendEvent(to, &press);
            QApplication::sendEvent(to, &release);
            return;
        }
        QTest::keyClick(to, k.key, modifiers);
    }

    QWidget* FocusOrWindow() {
        QWidget* w = QApplication::focusWidget();
        return w ? w : fForm.get();
    }

    const char* KeyIntoFocus() {
        for (int n = Uniform(1, 4); n > 0; --n) {
            const Key& k = kKeys[Uniform(0, static_cast<int>(std::size(kKeys)) - 1)];
            SendKey(FocusOrWindow(), k, SomeModifiers());
        }
        return "keys";
    }

    // A click into the spin box's text, then characters as a user types them.
    const char* TypeIntoSpinBox() {
        QTest::mouseClick(Window(), Qt::LeftButton, {}, fForm->seFreq->geometry().topLeft() + QPoint(30, 20));
        static const char kTyped[] = "0123456789+-.,$x ";
        if (Chance(50)) QTest::keyClick(FocusOrWindow(), Qt::Key_A, Qt::ControlModifier);
        for (int n = Uniform(1, 10); n > 0; --n) {
            const char c = kTyped[Uniform(0, static_cast<int>(sizeof kTyped) - 2)];
            QTest::keyClick(FocusOrWindow(), c);
        }
        return "type";
    }

    // Text on the clipboard, pasted into the spin box with Ctrl+V.
    const char* PasteIntoSpinBox() {
        static const char* const kPasted[] = {"1000", "8000000", "8000001", "0", "-5", "$7FFFFFFF", "0x10",
                                              "2147483648", "1.5", "12 kHz", "", " 42", "abc"};
        QString text = QString::fromUtf8(kPasted[Uniform(0, static_cast<int>(std::size(kPasted)) - 1)]);
        if (Chance(5)) text = QString(Uniform(100, 20000), QLatin1Char('9'));
        QGuiApplication::clipboard()->setText(text);
        fForm->seFreq->setFocus(Qt::MouseFocusReason);
        if (Chance(70)) QTest::keyClick(FocusOrWindow(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(FocusOrWindow(), Qt::Key_V, Qt::ControlModifier);
        return "paste";
    }

    const char* ClickRange() {
        TRadioButton* const buttons[] = {fForm->rb1, fForm->rb2, fForm->rb3, fForm->rb4, fForm->rb5, fForm->rb6};
        TRadioButton* rb = buttons[Uniform(0, 5)];
        const QRect g = rb->geometry();
        QTest::mouseClick(Window(), Qt::LeftButton, {}, QPoint(g.left() + Uniform(0, 20), g.center().y()));
        return "range";
    }

    const char* ClickAt(QWidget* w, const char* what) {
        QTest::mouseClick(Window(), Qt::LeftButton, {}, w->geometry().center());
        return what;
    }

    // A port typed into the port box (one of the live lines, or a bad path),
    // then Connect.
    const char* ConnectSomewhere() {
        QString port;
        if (Chance(75)) {
            port = fLines.back().path;
        } else {
            port = fBadPaths[Uniform(0, static_cast<int>(fBadPaths.size()) - 1)];
        }
        if (fForm->cbPort->isEnabled()) {
            QTest::mouseClick(Window(), Qt::LeftButton, {}, fForm->cbPort->geometry().topLeft() + QPoint(20, 12));
            QTest::keyClick(FocusOrWindow(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(FocusOrWindow(), port);
        }
        return ClickAt(fForm->btnConnect, fBadPaths.contains(port) ? "Connect to a bad path" : "Connect");
    }

    // The far end goes away: what it received so far is checked, its master
    // closed, and a new line stands ready for the next connect.
    const char* HangUp() {
        Line& line = fLines.back();
        Collect(line, -1, "before a hang-up");
        fCommandsOnClosedLines += line.commands;
        line.commands = 0;
        line.pty->CloseMaster();
        line.pty.reset(); // its number may serve another pseudo-terminal now; no connect can reach it
        ++fHangUps;
        NewLine();
        return "hang-up";
    }

    std::mt19937 fRandom;
    QTemporaryDir fScratch;
    QStringList fBadPaths;
    std::vector<Line> fLines;
    std::unique_ptr<TForm1> fForm;
    std::size_t fBoxesSeen = 0;
    std::map<std::string, int> fBoxCounts;
    std::map<std::string, int> fSends; // by trigger, while connected
    int fHangUps = 0;
    int fCommandsOnClosedLines = 0;
};

// Drags go on outside the window, as a user's do; QtTest warns at every such
// move. Everything else Qt says is passed on.
QtMessageHandler gQtHandler = nullptr;
void QuietAboutMovesOutside(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.contains(QLatin1String("occurs outside target window"))) return;
    gQtHandler(type, context, message);
}

TEST(Monkey, RandomInputKeepsTheLineClean) {
    gQtHandler = qInstallMessageHandler(QuietAboutMovesOutside);
    const unsigned long seed = EnvNumber("FGEN_MONKEY_SEED", std::random_device{}());
    const long events = static_cast<long>(EnvNumber("FGEN_MONKEY_EVENTS", 3000));
    std::printf("monkey: seed %lu (replay with FGEN_MONKEY_SEED=%lu), %ld events\n", seed, seed, events);
    std::fflush(stdout);
    RecordProperty("seed", std::to_string(seed));

    Monkey monkey(seed);
    ASSERT_NO_FATAL_FAILURE(monkey.Show());
    // A popup menu runs an event loop of its own until it is closed (the spin
    // box's context menu does): close whatever popup is open, as a user would.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    closer.start(20);

    QElapsedTimer clock;
    clock.start();
    for (long step = 0; step < events; ++step) {
        const char* what = "";
        ASSERT_NO_FATAL_FAILURE(what = monkey.Step()) << "step " << step << ", seed " << seed;
        ASSERT_NO_FATAL_FAILURE(monkey.Check(step, what)) << "seed " << seed;
    }
    monkey.Summary(events, clock.elapsed());
    qInstallMessageHandler(gQtHandler);
}

} // namespace
