// The message and option boxes on the real resource pack: how each way of closing
// answers, the one-button box, literal texts, the swapped look, the launcher's
// bookkeeping hooks, requests that must never show a box, and the core's questions,
// which end exactly once however the box goes.
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "base/thread_registry.h"
#include "context/launcher_context.h"
#include "kit/button.h"
#include "kit/kit_fixture.h"
#include "ui/dialogs/box_prompter.h"
#include "ui/box_owner_fixture.h"
#include "ui/dialogs/box_requests.h"
#include "ui/dialogs/msg_box.h"
#include "ui/dialogs/options_box.h"

namespace vht::ui {
namespace {

using kit::test::Drain;
using kit::test::Click;
using kit::test::FindOpenWindow;
using kit::test::OwnerWindow;


// Adds answer recording on top of the box owner fixture and clears the launcher hooks after each
// test.
class BoxesTest : public fixture::BoxOwnerTest {
 protected:
  void SetUp() override {
    kit::SetTextAntiAlias(true);
    BoxOwnerTest::SetUp();
  }
  void TearDown() override {
    // The hooks in HooksSeeEveryRequestAndEveryClose capture that test's locals by reference; they
    // are cleared before the base TearDown closes any remaining windows, so no hook runs after
    // those locals are gone.
    SetMessageBoxHooks(nullptr, nullptr);
    BoxOwnerTest::TearDown();
  }
  // Records the answers; checks that they come on the UI thread after the box closed.
  BoxCompletion Record() {
    // Each answer must arrive on the UI thread and only after the MsgBox has left the open
    // windows, so a completion never sees its own box still open.
    return [this](int answer) {
      EXPECT_TRUE(IsOnThread(kUiThread));
      EXPECT_EQ(FindOpenWindow<MsgBox>(), nullptr);
      answers.push_back(answer);
    };
  }
  std::vector<int> answers;
};

// One way of closing a box, the action that performs it on the shown box, and the single answer it
// must produce.
struct AnswerCase {
  const char* what;
  std::function<void(BoxesTest&, MsgBox*)> act;
  int expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.what; }

class MsgBoxAnswerTest : public BoxesTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(MsgBoxAnswerTest, AnswersOnceAndGivesTheOwnerBack) {
  // A null owner falls back to the main window set by the fixture, which is why owner is disabled
  // below; the fourth key labels the no button and the fifth the yes button, so btn_yes reads
  // CONFIRM.
  ShowMessageBox(nullptr, "STRING_NOTICE", "STRING_UPDATE_LAUNCHER", "STRING_CANCEL", "STRING_CONFIRM", Record());
  // The box is only found after the queued UI work has been drained.
  Drain();
  MsgBox* box = FindOpenWindow<MsgBox>();
  ASSERT_TRUE(box);
  EXPECT_FALSE(owner->isEnabled());
  EXPECT_EQ(box->Find<kit::Label>("title")->Text(), QStringLiteral("Warning"));
  EXPECT_EQ(box->Find<kit::Button>("btn_yes")->Text(), QStringLiteral("CONFIRM"));
  // Focus on yes is what makes Return answer 1 in the enter case.
  EXPECT_EQ(box->FocusControl(), box->FindControl("btn_yes"));
  GetParam().act(*this, box);
  Drain();
  // Exactly one answer, whichever way the box was closed.
  EXPECT_EQ(answers, std::vector<int>{GetParam().expected});
  EXPECT_EQ(FindOpenWindow<MsgBox>(), nullptr);
  EXPECT_TRUE(owner->isEnabled());
}

// Only yes and Return on the focused yes answer 1; no, Escape, a system close and the caption's
// close button all answer 0.
INSTANTIATE_TEST_SUITE_P(
    Table, MsgBoxAnswerTest,
    ::testing::Values(
        AnswerCase{"yes", [](BoxesTest&, MsgBox* box) { Click(box, "btn_yes"); }, 1},
        AnswerCase{"no", [](BoxesTest&, MsgBox* box) { Click(box, "btn_no"); }, 0},
        AnswerCase{"escape", [](BoxesTest&, MsgBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, 0},
        AnswerCase{"enter_on_the_focused_yes", [](BoxesTest&, MsgBox* box) { QTest::keyClick(box, Qt::Key_Return); }, 1},
        AnswerCase{"system_close", [](BoxesTest&, MsgBox* box) { box->close(); }, 0},
        AnswerCase{"caption_close_button", [](BoxesTest&, MsgBox* box) { Click(box, "closebtn"); }, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(BoxesTest, WithoutANoKeyOnlyTheYesButtonShows) {
  // An empty no key leaves a single yes button, and with no detail text the detail label stays
  // hidden; Escape still answers 0.
  ShowMessageBox(nullptr, "STRING_NOTICE", "STRING_ERROR_UPDATE", "", "STRING_CONFIRM", Record());
  Drain();
  MsgBox* box = FindOpenWindow<MsgBox>();
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->FindControl("btn_yes")->IsVisible());
  EXPECT_FALSE(box->FindControl("btn_no")->IsVisible());
  EXPECT_FALSE(box->FindControl("detail")->IsVisible());
  QTest::keyClick(box, Qt::Key_Escape);
  Drain();
  EXPECT_EQ(answers, std::vector<int>{0});
}

TEST_F(BoxesTest, LiteralTextsAndTheSwappedLook) {
  // The button texts come as {no, yes}, so Stop labels no and Retry labels yes; the final true
  // asks for the swapped look.
  ShowMessageBoxTexts(nullptr, BoxText::Key("STRING_ERROR_NOTICE"), BoxText::Literal("Disk full"),
                      BoxText::Literal("code -12"), {BoxText::Literal("Stop"), BoxText::Literal("Retry")},
                      Record(), true);
  Drain();
  MsgBox* box = FindOpenWindow<MsgBox>();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->Find<kit::Label>("content")->Text(), QStringLiteral("Disk full"));
  EXPECT_EQ(box->Find<kit::Label>("detail")->Text(), QStringLiteral("code -12"));
  auto* yes = box->Find<kit::Button>("btn_yes");
  auto* no = box->Find<kit::Button>("btn_no");
  EXPECT_EQ(yes->Text(), QStringLiteral("Retry"));
  EXPECT_EQ(no->Text(), QStringLiteral("Stop"));
  // The skin gives yes the primary look; swapped, no wears it in every state.
  const kit::AttributeList* primary = kit::Resources::Instance().Class("btn_primary");
  ASSERT_TRUE(primary);
  // For every state, the image file that the btn_primary class names for that state must be on the
  // no button and not on the yes button.
  for (const auto& [state, attribute] : {std::pair{kit::ControlState::kNormal, "normalimage"},
                                         std::pair{kit::ControlState::kHot, "hotimage"},
                                         std::pair{kit::ControlState::kPushed, "pushedimage"},
                                         std::pair{kit::ControlState::kDisabled, "disabledimage"}}) {
    std::string file;
    // Only the file part of the image reference is compared; if an attribute appears twice, the
    // last one wins.
    for (const auto& [name, value] : *primary) {
      if (name == attribute) file = kit::ImageRef::Parse(value).file;
    }
    ASSERT_FALSE(file.empty()) << attribute;
    EXPECT_EQ(no->StateImage(state).file, file) << attribute;
    EXPECT_NE(yes->StateImage(state).file, file) << attribute;
  }
  // The swapped look also moves the accent_ink text colour from yes to no.
  const QColor ink = kit::Resources::Instance().Colors().at("accent_ink");
  EXPECT_EQ(no->TextColor(kit::ControlState::kNormal), ink);
  EXPECT_NE(yes->TextColor(kit::ControlState::kNormal), ink);
}

TEST_F(BoxesTest, HooksSeeEveryRequestAndEveryClose) {
  // The request comes from a worker thread, so its counter is atomic; closes is only touched when
  // the box closes on the UI thread.
  std::atomic<int> requests{0};
  int closes = 0;
  SetMessageBoxHooks([&] { ++requests; }, [&] { ++closes; });
  // The worker only requests the box; it opens once the join has finished and the UI work is
  // drained.
  std::thread worker([&] {
    ShowMessageBox(nullptr, "STRING_NOTICE", "STRING_ERROR_UPDATE", "", "STRING_CONFIRM", Record());
  });
  worker.join();
  Drain();
  EXPECT_EQ(requests, 1);
  ASSERT_TRUE(FindOpenWindow<MsgBox>());
  Click(FindOpenWindow<MsgBox>(), "btn_yes");
  Drain();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(answers, std::vector<int>{1});
}

// With no main window, or with an owner that was already closed, the request is dropped: no box
// opens and no completion runs, so answers stays empty.
TEST_F(BoxesTest, NoBoxBeforeTheMainWindowOrForAClosedOwner) {
  SetBoxMainWindow(nullptr);
  std::thread worker([&] {
    ShowMessageBox(nullptr, "STRING_NOTICE", "STRING_ERROR_UPDATE", "", "STRING_CONFIRM", Record());
    ShowOptionsBox("STRING_SHUT_OPTION_NOTICE", "close", {"STRING_SHUT_OPTION_EXIT"}, "STRING_CONFIRM", Record());
  });
  worker.join();
  auto* gone = new OwnerWindow();
  ASSERT_TRUE(gone->Create(nullptr, "gone"));
  gone->Close();
  Drain();
  ShowMessageBox(gone, "STRING_NOTICE", "STRING_ERROR_UPDATE", "", "STRING_CONFIRM", Record());
  Drain();
  EXPECT_EQ(FindOpenWindow<MsgBox>(), nullptr);
  EXPECT_EQ(FindOpenWindow<OptionsBox>(), nullptr);
  EXPECT_TRUE(answers.empty());
}

// Opens a box with two options, named "0" and "1" by their index, and records the answers without
// checking threads.
class OptionsBoxTest : public BoxesTest {
 protected:
  OptionsBox* Open() {
    ShowOptionsBox("STRING_SHUT_OPTION_NOTICE", "close", {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"},
                   "STRING_CONFIRM", [this](int answer) { answers.push_back(answer); });
    Drain();
    return FindOpenWindow<OptionsBox>();
  }
};

TEST_F(OptionsBoxTest, OkAnswersTheFirstOptionUntilAnotherIsChosen) {
  OptionsBox* box = Open();
  ASSERT_TRUE(box);
  // The first option starts selected, so OK answers 0 unless another option is chosen.
  EXPECT_TRUE(box->Find<kit::Option>("0")->IsSelected());
  EXPECT_EQ(box->Find<kit::Option>("1")->Text(), QStringLiteral("Exit Launcher"));
  EXPECT_FALSE(owner->isEnabled());
  Click(box, "btn_ok");
  Drain();
  EXPECT_EQ(answers, std::vector<int>{0});
  EXPECT_TRUE(owner->isEnabled());
}

TEST_F(OptionsBoxTest, SystemCloseAnswersTheSelection) {
  OptionsBox* box = Open();
  ASSERT_TRUE(box);
  // Clicking option "1" moves the selection away from "0", and a system close then answers 1.
  Click(box, "1");
  EXPECT_FALSE(box->Find<kit::Option>("0")->IsSelected());
  box->close();
  Drain();
  EXPECT_EQ(answers, std::vector<int>{1});
}

TEST_F(OptionsBoxTest, EscapeAnswersNothing) {
  OptionsBox* box = Open();
  ASSERT_TRUE(box);
  // Escape closes the box without calling the completion at all; compare the core question below,
  // where the prompter turns this into 0.
  QTest::keyClick(box, Qt::Key_Escape);
  Drain();
  EXPECT_EQ(FindOpenWindow<OptionsBox>(), nullptr);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(owner->isEnabled());
}

// The core asks from its worker; every question ends exactly once, with "no" when the
// box is dismissed without an answer or never shown.
TEST_F(BoxesTest, CoreQuestionsEndExactlyOnce) {
  LauncherContext context(".", "/opt/vht");
  // The prompter carries the context's questions to message and option boxes.
  BoxPrompter prompter;
  context.SetPrompter(&prompter);
  // The question is asked from a worker thread; after the join, Drain lets the UI thread show the
  // box or answer.
  auto ask = [&] {
    std::thread worker([&] {
      context.AskPlayer(MessagePrompt{BoxText::Key("STRING_NOTICE"), BoxText::Key("STRING_ERROR_UPDATE"), {},
                                      BoxText::Key("STRING_CANCEL"), BoxText::Key("STRING_CONFIRM")},
                        [this](int answer) { answers.push_back(answer); });
    });
    worker.join();
    Drain();
  };
  ask();
  // The context marks the box as open while it is shown.
  EXPECT_TRUE(context.messageBoxOpen);
  ASSERT_TRUE(FindOpenWindow<MsgBox>());
  Click(FindOpenWindow<MsgBox>(), "btn_yes");
  Drain();
  EXPECT_EQ(answers, std::vector<int>{1});

  SetBoxMainWindow(nullptr);  // the box cannot be shown: the question is answered "no"
  ask();
  EXPECT_EQ(FindOpenWindow<MsgBox>(), nullptr);
  // Unlike ShowMessageBox called directly, a question through the prompter still ends, with 0,
  // when its box cannot be shown.
  EXPECT_EQ(answers, (std::vector<int>{1, 0}));

  SetBoxMainWindow(owner);  // an option box escaped without a choice also answers "no"
  context.AskPlayerToChoose({"STRING_SHUT_OPTION_NOTICE", "close", {"STRING_SHUT_OPTION_EXIT"}, "STRING_CONFIRM"},
                            [this](int answer) { answers.push_back(answer); });
  Drain();
  ASSERT_TRUE(FindOpenWindow<OptionsBox>());
  QTest::keyClick(FindOpenWindow<OptionsBox>(), Qt::Key_Escape);
  Drain();
  EXPECT_EQ(answers, (std::vector<int>{1, 0, 0}));

  context.SetPrompter(nullptr);  // nobody to ask: "no" at once
  context.AskPlayer({}, [this](int answer) { answers.push_back(answer); });
  // The answer comes synchronously inside AskPlayer, so no Drain is needed before checking it.
  EXPECT_EQ(answers, (std::vector<int>{1, 0, 0, 0}));
}

}  // namespace
}  // namespace vht::ui
