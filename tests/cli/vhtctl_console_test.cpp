// vhtctl's console texts: every language file linked in reads, and the launcher's
// questions print in the chosen language with their placeholders filled and the answer
// the command's rule gives (yes only with --yes, never the error box's retry, the only
// button of a notice).
#include <gtest/gtest.h>

#include <string>

#include "console_prompter.h"
#include "context/languages.h"
#include "language_texts.h"

namespace vht::vhtctl {
namespace {

// The embedded file count must equal kLanguageCount, and every table entry must load and give a
// non-empty text for its own name key, so no language is missing or extra.
TEST(LanguageTextsTest, EveryLanguageOfTheTableIsLinkedInAndNothingElse) {
  EXPECT_EQ(EmbeddedLanguageFiles().size(), static_cast<size_t>(kLanguageCount));
  for (const LanguageInfo& language : kLanguages) {
    LanguageTexts texts;
    ASSERT_TRUE(texts.Load(language.code)) << language.code;
    EXPECT_FALSE(texts.Text(language.nameKey).empty()) << language.code;
  }
  LanguageTexts texts;
  // An unknown code must make Load fail; the same object then loads "en", which shows that a
  // failed Load does not spoil a later one.
  EXPECT_FALSE(texts.Load("xx"));
  EXPECT_TRUE(texts.Load("en"));
  EXPECT_EQ(texts.Text("STRING_ERROR_RETRY"), "Retry");
  // A key that no file defines reads as an empty string rather than failing.
  EXPECT_EQ(texts.Text("STRING_RESOURCE_REPAIR_TIP"), "");  // asked for, defined nowhere
}

// One row of the table: the language to load, the prompt, the value passed to ChooseAnswer as
// answerYes, the index it must return, and the exact text FormatMessagePrompt must give.
struct BoxCase {
  const char* name;
  const char* language;
  MessagePrompt prompt;
  bool answerYes;
  int answer;
  std::string printed;
};

// By the expected texts, answer 0 names the fourth field's button and answer 1 the fifth, and the
// fifth is printed first: here [Retry] comes before [CANCEL].
MessagePrompt ErrorBox() {
  return {PromptText::Key("STRING_ERROR_NOTICE"), PromptText::Key("STRING_ERROR_UPDATE"),
          PromptText::Literal("-6\nRequest Failed:Could not resolve host(http://gate/get/urls)"),
          PromptText::Key("STRING_CANCEL"), PromptText::Key("STRING_ERROR_RETRY")};
}

MessagePrompt DiskSpaceBox() {
  // The pairs are listed {p2} first and the value keeps its leading space, so the printed text has
  // two spaces in "have  4.00G"; the empty third field prints no detail line.
  return {PromptText::Key("STRING_ERROR_NOTICE"),
          PromptText::Filled("STRING_ERROR_NEED_DISKSPACE_R", {{"{p2}", " 4.00G"}, {"{p1}", "/home"}}),
          {}, PromptText::Key("STRING_CANCEL"), PromptText::Key("STRING_DOWNLOAD_CONTINUE")};
}

// The fourth field is empty, so one button is printed and the answer is 1 even without --yes.
MessagePrompt Notice() {
  return {PromptText::Key("STRING_ERROR_NOTICE"), PromptText::Key("STRING_ERROR_CHECK_GAME_FAILED"),
          {}, {}, PromptText::Key("STRING_CONFIRM")};
}

TEST(ConsolePrompterTest, BoxesPrintInTheChosenLanguageWithTheRuleAnswer) {
  const BoxCase cases[] = {
      {"error box, retry never chosen", "en", ErrorBox(), true, 0,
       "[NOTICE]\n  Update error. Please try again.\n  -6\n"
       "  Request Failed:Could not resolve host(http://gate/get/urls)\n"
       "  [Retry] [CANCEL] -> CANCEL\n"},
      {"disk space without --yes", "en", DiskSpaceBox(), false, 0,
       "[NOTICE]\n  You do not have  4.00G of available space on disk(s) /home. Insufficient "
       "space may cause the game to not work properly. Continue downloading?\n"
       "  [CONTINUE] [CANCEL] -> CANCEL\n"},
      {"disk space with --yes, in German", "de", DiskSpaceBox(), true, 1,
       "[HINWEIS]\n  Benötigt werden  4.00G freier Speicherplatz, doch auf Laufwerk(en) /home ist "
       "nicht genug frei. Zu wenig Speicherplatz kann dazu führen, dass das Spiel nicht richtig "
       "funktioniert. Download fortsetzen?\n  [FORTSETZEN] [ABBRECHEN] -> FORTSETZEN\n"},
      {"a notice's only button", "en", Notice(), false, 1,
       "[NOTICE]\n  File check failed, please try again.\n  [CONFIRM] -> CONFIRM\n"},
  };
  for (const BoxCase& c : cases) {
    LanguageTexts texts;
    ASSERT_TRUE(texts.Load(c.language));
    // ChooseAnswer is given no texts, so the answer cannot depend on the language; the same answer
    // is passed to the formatter, so the arrow shows the chosen button.
    const int answer = ChooseAnswer(c.prompt, c.answerYes);
    EXPECT_EQ(answer, c.answer) << c.name;
    EXPECT_EQ(FormatMessagePrompt(texts, c.prompt, answer), c.printed) << c.name;
  }
}

}  // namespace
}  // namespace vht::vhtctl
