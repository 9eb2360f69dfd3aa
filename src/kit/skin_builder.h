// SkinBuilder turns layout XML into a control tree. Tags name the standard controls
// (Box, HBox, VBox, TabBox, ListBox, ListContainerElement, Label, Button, Option,
// CheckBox, Progress, Edit, Combo, Control); <Include source="…"/> inserts another
// layout file; any other tag is offered to the window's factory of custom controls.
// The "class" attribute is applied before the others. UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kit/control.h"

namespace vht::kit {

class Box;

using ControlFactory = std::function<std::unique_ptr<Control>(const std::string& tag)>;

// Null for a tag that is not a standard control.
std::unique_ptr<Control> CreateStandardControl(std::string_view tag);

class SkinBuilder {
 public:
  // `folder` is the theme folder of the layout ("msgbox"); includes and images are
  // relative to it.
  SkinBuilder(std::string folder, ControlFactory custom);

  // Builds a layout file of the theme ("msgbox/skin.xml"). When its root element is
  // <Window>, that element's attributes go to `windowAttributes` and its first control
  // child becomes the root. Null when the file is missing or malformed.
  std::unique_ptr<Control> BuildFile(const std::string& themePath, AttributeList* windowAttributes);
  std::unique_ptr<Control> BuildText(std::string_view xml, AttributeList* windowAttributes);
  // Fills a box made by code from a fragment file of the theme: the fragment's root
  // element gives the box its attributes and children (its tag is not looked at), so
  // a page class of a window can take its look and content from the skin.
  bool FillFile(const std::string& themePath, Box* target);
  const std::string& Error() const { return error_; }

 private:
  struct Reader;
  std::unique_ptr<Control> BuildElement(Reader& reader, int depth);
  std::unique_ptr<Control> BuildInclude(const std::string& source, int depth);
  void BuildChildren(Reader& reader, Control* parent, int depth);
  void ResetLimits();
  // Counts the element being read against the nesting and size limits; past them, the
  // build is refused (with the reason in `error_`).
  bool WithinLimits(Reader& reader);

  std::string folder_;
  ControlFactory custom_;
  std::string error_;
  int elements_ = 0;
  int nesting_ = 0;
  bool overLimit_ = false;
};

}  // namespace vht::kit
