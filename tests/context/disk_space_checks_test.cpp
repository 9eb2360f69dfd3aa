// The disk-space checks before an installation and an update: which box they show with
// which values, and that the work goes on when the space cannot be told. The file
// system's answer comes from a test Env that reports the free space we choose.
#include <gtest/gtest.h>

#include "context/disk_space_checks.h"
#include "support/fixed_space_env.h"
#include "support/temp_dir.h"

namespace vht {
namespace {

// Records every question and answers it with `answer`.
class RecordingPrompter : public Prompter {
 public:
  std::vector<MessagePrompt> asked;
  int answer = 1;
  void ShowMessage(const MessagePrompt& prompt, PromptReply reply) override {
    asked.push_back(prompt);
    reply.Answer(answer);
  }
  void ShowOptions(const OptionsPrompt&, PromptReply) override {}
};

class DiskSpaceChecksTest : public testing::Test {
 protected:
  DiskSpaceChecksTest() : context(dir.path(), dir.path()), useEnv(&env) {
    dir.Write("save/EnvConfig.json", R"({"gamePath": ")" + (dir / "game") + R"("})");
    context.Initialize();
    context.SetPrompter(&prompter);
  }
  test::TempDir dir;
  LauncherContext context;
  test::FixedSpaceEnv env;
  ScopedEnvOverride useEnv;
  RecordingPrompter prompter;
  std::vector<int> answers;
  OnceCallback<void(int)> Record() {
    return [this](int answer) { answers.push_back(answer); };
  }
};

TEST_F(DiskSpaceChecksTest, ExactlyFourGibibytesPassSilently) {
  env.freeBytes = kRequiredFreeBytes;
  EXPECT_TRUE(CheckInstallSpace(context, Record()));
  EXPECT_TRUE(CheckUpdateSpace(context, 1000, Record()));
  EXPECT_TRUE(prompter.asked.empty());
  EXPECT_TRUE(answers.empty());
}

TEST_F(DiskSpaceChecksTest, InstallWithTooLittleSpaceShowsTheNeedWithOneButton) {
  env.freeBytes = kRequiredFreeBytes - 1;
  EXPECT_FALSE(CheckInstallSpace(context, Record()));
  ASSERT_EQ(prompter.asked.size(), 1u);  // the launcher's drive is not asked any more
  const MessagePrompt& box = prompter.asked[0];
  EXPECT_EQ(box.content.key, "STRING_ERROR_NEED_DISKSPACE");
  EXPECT_EQ(FillPlaceholders("Not enough disk space. %ls needed.", box.content.fill),
            "Not enough disk space.  4.00G needed.");
  EXPECT_TRUE(box.no.IsEmpty());
  EXPECT_EQ(box.yes.key, "STRING_CONFIRM");
  EXPECT_EQ(answers, std::vector<int>{1});
}

TEST_F(DiskSpaceChecksTest, UpdateNeedingMoreThanTheFloorSaysTheRealNeedAndMayContinue) {
  env.freeBytes = int64_t{5} << 30;
  const int64_t needed = int64_t{6} << 30;
  EXPECT_FALSE(CheckUpdateSpace(context, needed, Record()));
  ASSERT_EQ(prompter.asked.size(), 1u);
  const MessagePrompt& box = prompter.asked[0];
  EXPECT_EQ(box.content.key, "STRING_ERROR_NEED_DISKSPACE_R");
  const std::string text = FillPlaceholders("You do not have {p2} of available space on disk(s) {p1}.",
                                            box.content.fill);
  EXPECT_EQ(text.find("You do not have  6.00G of available space on disk(s) /"), 0u) << text;
  EXPECT_EQ(box.no.key, "STRING_CANCEL");
  EXPECT_EQ(box.yes.key, "STRING_DOWNLOAD_CONTINUE");
  EXPECT_EQ(answers, std::vector<int>{1});
}

TEST_F(DiskSpaceChecksTest, UnknownSpaceTellsThePlayerOnceAndGoesOn) {
  env.freeBytes = -1;
  EXPECT_TRUE(CheckInstallSpace(context, Record()));
  ASSERT_EQ(prompter.asked.size(), 2u);  // once for each file system asked
  EXPECT_EQ(prompter.asked[0].content.key, "STRING_ERROR_INVALID_DISKSPACE");
  EXPECT_TRUE(answers.empty());
}

}  // namespace
}  // namespace vht
