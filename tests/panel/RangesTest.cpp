// The six ranges, the knob-to-spin-box coupling and the cascade a range
// change runs through.
#include "panel/FrequencyRanges.h"
#include "tests/panel/PanelFixture.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTest>

#include <string>

namespace {

// Records every text the spin box shows, in order, while keeping the panel's
// own handler (the readout) in place.
struct SpinTrace {
    QStringList texts;
    explicit SpinTrace(TForm1& form) {
        TNotifyEvent original = form.seFreq->OnChange;
        form.seFreq->OnChange = [this, &form, original](TObject* s) {
            texts << form.seFreq->Text();
            if (original) original(s);
        };
    }
};

TRadioButton* RangeButton(TForm1& form, int index) {
    TRadioButton* const buttons[] = {form.rb1, form.rb2, form.rb3, form.rb4, form.rb5, form.rb6};
    return buttons[index];
}

TEST(Ranges, WindowOpensAtOneKilohertzInTheSecondRange) {
    auto form = MakePanel();
    EXPECT_TRUE(form->rb2->Checked());
    EXPECT_EQ(form->seFreq->Text(), "1000");
    EXPECT_EQ(form->seFreq->Value(), 1000);
    EXPECT_EQ(form->ak1->Min(), 1);
    EXPECT_EQ(form->ak1->Max(), 1000);
    EXPECT_EQ(form->ak1->Position(), 1000);
    EXPECT_EQ(form->ak1->Angle(), -60);
    EXPECT_EQ(form->ak1->faceColor(), 0x0033A6FBu);
    EXPECT_EQ(form->Step(), 1);
    EXPECT_NE(form->lbFreq->CaptionText(), "lbFreq") << "the stored caption is never seen";
    EXPECT_TRUE(testing_support::ShownBoxes().empty());
}

TEST(Ranges, EveryRangeSetsKnobStepColourAndFrequency) {
    // Stated here, not read from the range table, so that a wrong entry fails.
    struct Range {
        int Button; // 0 for rb1
        std::int32_t Max, Position, Step;
        TColor Face;
        std::int32_t Hertz; // the spin box's value
    };
    // In an order that always changes the selection.
    const Range ranges[] = {
        {0, 100, 100, 1, 0x004040FF, 100},
        {2, 1000, 1000, 10, 0x0010DEFC, 10000},
        {3, 100, 100, 1000, 0x001BEF0A, 100000},
        {4, 1000, 1000, 1000, 0x00FAA783, 1000000},
        {5, 80, 40, 100000, 0x00FA1616, 4000000},
        {1, 1000, 1000, 1, 0x0033A6FB, 1000},
    };
    auto form = MakePanel();
    for (const Range& r : ranges) {
        RangeButton(*form, r.Button)->SetChecked(true);
        SCOPED_TRACE(r.Button + 1);
        EXPECT_EQ(form->ak1->Min(), 1);
        EXPECT_EQ(form->ak1->Max(), r.Max);
        EXPECT_EQ(form->ak1->Position(), r.Position);
        EXPECT_EQ(form->ak1->faceColor(), r.Face);
        EXPECT_EQ(form->Step(), r.Step);
        EXPECT_EQ(form->seFreq->Value(), r.Hertz);
    }
}

TEST(Ranges, CascadeShowsEachIntermediateTextOnce) {
    struct Case {
        int from;          // range index in force
        std::int32_t knob; // knob position before the change
        int to;            // range selected
        QStringList texts; // what the spin box shows, in order
    };
    const Case cases[] = {
        {1, 1000, 5, {"80", "4000000"}},
        {4, 500, 0, {"100000", "100"}},
        {5, 80, 4, {"1000000"}},
    };
    for (const Case& c : cases) {
        auto form = MakePanel();
        RangeButton(*form, c.from)->SetChecked(true);
        form->ak1->SetPosition(c.knob);
        SpinTrace trace(*form);
        RangeButton(*form, c.to)->SetChecked(true);
        EXPECT_EQ(trace.texts, c.texts) << "from rb" << c.from + 1 << " to rb" << c.to + 1;
    }
}

TEST(Ranges, KnobTimesStepGoesIntoTheSpinBox) {
    auto form = MakePanel();
    form->rb5->SetChecked(true);
    form->ak1->SetPosition(1);
    EXPECT_EQ(form->seFreq->Value(), 1000);
    form->rb6->SetChecked(true);
    for (std::int32_t p = 1; p <= 80; ++p) {
        form->ak1->SetPosition(p);
        ASSERT_EQ(form->seFreq->Value(), p * 100000) << p;
    }
}

TEST(Ranges, TypedValueStaysUntilTheKnobIsWrittenAgain) {
    auto form = MakePanel();
    form->seFreq->SetText("5555");
    EXPECT_EQ(form->ak1->Position(), 1000) << "typing never moves the knob";
    // A keyboard step at the end of the travel leaves the knob where it is,
    // but still rewrites the spin box.
    std::uint16_t key = VK_UP;
    form->ak1->KeyDown(key, 0);
    EXPECT_EQ(form->ak1->Position(), 1000);
    EXPECT_EQ(form->seFreq->Text(), "1000");
}

TEST(Ranges, RangeChangeOverwritesATypedValueAndSendsTheNewOne) {
    auto form = MakePanel();
    PtyPair pty;
    ConnectTo(*form, pty);
    ASSERT_TRUE(form->BComPort1->Connected());
    form->seFreq->SetText("5555");
    form->rb6->SetChecked(true);
    EXPECT_EQ(form->seFreq->Value(), 4000000);
    EXPECT_EQ(pty.ReadExactly("4000000\r"), "4000000\r");
    EXPECT_EQ(pty.Unread(), "") << "exactly one command, for the new range";
}

TEST(Ranges, SelectingTheCheckedRangeAgainDoesNothing) {
    auto form = MakePanel();
    PtyPair pty;
    ConnectTo(*form, pty);
    SpinTrace trace(*form);
    form->rb2->click();
    EXPECT_TRUE(trace.texts.isEmpty());
    // A known last command: anything the click sent would come before it.
    form->btnSend->click();
    EXPECT_EQ(pty.ReadExactly("1000\r"), "1000\r");
    EXPECT_EQ(pty.Unread(), "");
}

TEST(Ranges, NothingIsSentWhileNoPortIsOpen) {
    auto form = MakePanel();
    PtyPair pty; // exists, but the panel is not connected to it
    form->rb6->SetChecked(true);
    form->btnSend->click();
    EXPECT_EQ(pty.Unread(), "");
    EXPECT_TRUE(testing_support::ShownBoxes().empty());
}

} // namespace

TEST(Ranges, ARangeButtonTakesAClickAnywhereInItsRectangle) {
    // Points of each button's rectangle away from its mark and caption: the
    // far right, and one pixel inside the top and bottom edges at the right.
    auto form = MakePanel();
    PtyPair pty;
    ConnectTo(*form, pty);
    const auto command = [](int i) {
        const FrequencyRange& range = kFrequencyRanges[static_cast<std::size_t>(i)];
        return std::to_string(range.Position * range.Step) + "\r";
    };
    int previous = 1; // rb2 is checked at start
    for (int i : {0, 2, 3, 4, 5, 1}) {
        TRadioButton* rb = RangeButton(*form, i);
        const QRect r = rb->rect();
        const QPoint points[] = {{r.right() - 1, r.center().y()}, {r.right() - 1, r.top() + 1}, {r.right() - 1, r.bottom() - 1}};
        for (const QPoint& p : points) {
            TRadioButton* back = RangeButton(*form, previous);
            if (!back->Checked()) {
                back->SetChecked(true);
                ASSERT_EQ(pty.ReadExactly(command(previous)), command(previous));
            }
            SCOPED_TRACE(testing::Message() << "rb" << i + 1 << " at " << p.x() << "," << p.y());
            QTest::mouseClick(rb, Qt::LeftButton, Qt::NoModifier, p);
            EXPECT_TRUE(rb->Checked());
            EXPECT_EQ(pty.ReadExactly(command(i)), command(i));
        }
        previous = i;
    }
    EXPECT_EQ(pty.Unread(), "");
}
