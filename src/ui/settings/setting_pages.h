// The three pages of the settings window, each built from its fragment of the skin
// and bound to the window: the general page edits the window's working copy of the
// settings; the resource and version pages act on the pipeline at once. Init runs once
// after the page's layout is built, Refresh whenever the pipeline's status changes.
// Owned by the window's page list; UI thread.
#pragma once

#include <string>
#include <vector>

#include "context/user_settings.h"
#include "kit/box.h"

namespace vht::kit {
class Button;
class Edit;
class Label;
}

namespace vht::ui {
class SettingForm;
}

namespace vht::ui::SettingComponents {

class TabPage : public kit::VBox {
 public:
  virtual void Init(const std::string& name, SettingForm& form);
  virtual void Refresh() {}

 protected:
  SettingForm* form_ = nullptr;
};

// Two radio options for a flag of the working copy: the first for true.
struct FlagOptions {
  const char* onName;
  const char* offName;
  bool UserSettings::*flag;
};

// A speed limit: the no-limit and limit options and the edit of its speed.
struct SpeedGroup {
  const char* noLimitName;
  const char* limitName;
  const char* editName;
  bool UserSettings::*limit;
  int32_t UserSettings::*speed;
};

class TabPageNormal : public TabPage {
 public:
  void Init(const std::string& name, SettingForm& form) override;

 private:
  void InitLanguageList();
  void InitFlagOptions(const FlagOptions& options);
  void InitSpeedGroup(const SpeedGroup& group);

  std::vector<int> languageIndices_;  // the language of each entry of the list
};

class TabPageResource : public TabPage {
 public:
  void Init(const std::string& name, SettingForm& form) override;
  void Refresh() override;

 private:
  void FindGame();
  void UseGameFolder(const std::string& folder);
  void Repair();

  kit::Label* gamePath_ = nullptr;
  kit::Button* findGame_ = nullptr;
  kit::Button* repair_ = nullptr;
};

class TabPageVersion : public TabPage {
 public:
  void Init(const std::string& name, SettingForm& form) override;
  void Refresh() override;

 private:
  void UpdateLauncher();
  void UpdateGame();

  kit::Button* launcherUpdate_ = nullptr;
  kit::Button* gameUpdate_ = nullptr;
};

}  // namespace vht::ui::SettingComponents
