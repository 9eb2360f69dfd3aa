/*
 * Parses layout XML into a tree of controls. BuildText and FillFile each reset the limits and read
 * one document with a Reader. BuildElement checks the limits, turns each tag into a standard or
 * custom control, applies its attributes and calls BuildChildren, which calls BuildElement again
 * for every child of a Box. An <Include> opens a second Reader on another theme file and continues
 * at depth + 1. The element count, nesting level, over-limit flag and last error live in the
 * builder, so they are shared across includes within one build.
 */
#include "kit/skin_builder.h"

#include <QXmlStreamReader>

#include "kit/box.h"
#include "kit/button.h"
#include "kit/combo.h"
#include "kit/edit.h"
#include "kit/list_box.h"
#include "kit/progress.h"

namespace vht::kit {
namespace {

// Counts chained includes only, so a file that includes itself stops after eight levels.
constexpr int kMaxIncludeDepth = 8;
// A damaged or hostile pack must neither exhaust the stack with deep nesting nor,
// through includes that include themselves several times, grow a layout without bound.
constexpr int kMaxNesting = 64;
constexpr int kMaxElements = 10000;

// Example: <Button text="x" class="big"/> gives [("class","big"), ("text","x")], whatever order
// the attributes had in the XML.
AttributeList ReadAttributes(const QXmlStreamAttributes& attributes) {
  AttributeList list;
  // "class" first, so that the layout's own attributes override the class.
  for (const QXmlStreamAttribute& a : attributes) {
    if (a.name() == QLatin1StringView("class")) {
      list.emplace_back("class", a.value().toString().toStdString());
    }
  }
  for (const QXmlStreamAttribute& a : attributes) {
    if (a.name() != QLatin1StringView("class")) {
      list.emplace_back(a.name().toString().toStdString(), a.value().toString().toStdString());
    }
  }
  return list;
}

// Returns the first match; an absent attribute gives an empty string, which callers pass on as it
// is.
std::string Find(const AttributeList& list, std::string_view name) {
  for (const auto& [key, value] : list) {
    if (key == name) return value;
  }
  return {};
}

}  // namespace

// Held behind a forward declaration so the header needs no Qt XML include; each file read (main
// layout, fragment or include) gets its own Reader.
struct SkinBuilder::Reader {
  QXmlStreamReader xml;
};

// Checked before the custom factory in BuildElement, so a custom factory never receives these tag
// names.
std::unique_ptr<Control> CreateStandardControl(std::string_view tag) {
  if (tag == "Control") return std::make_unique<Control>();
  if (tag == "Box") return std::make_unique<Box>();
  if (tag == "HBox") return std::make_unique<HBox>();
  if (tag == "VBox") return std::make_unique<VBox>();
  if (tag == "TabBox") return std::make_unique<TabBox>();
  if (tag == "ListBox") return std::make_unique<ListBox>();
  if (tag == "ListContainerElement") return std::make_unique<ListContainerElement>();
  if (tag == "Label") return std::make_unique<Label>();
  if (tag == "Button") return std::make_unique<Button>();
  if (tag == "Option") return std::make_unique<Option>();
  if (tag == "CheckBox") return std::make_unique<CheckBox>();
  if (tag == "Progress") return std::make_unique<Progress>();
  if (tag == "Edit") return std::make_unique<Edit>();
  if (tag == "Combo") return std::make_unique<Combo>();
  return nullptr;
}

SkinBuilder::SkinBuilder(std::string folder, ControlFactory custom)
    : folder_(std::move(folder)), custom_(std::move(custom)) {}

std::unique_ptr<Control> SkinBuilder::BuildFile(const std::string& themePath,
                                                AttributeList* windowAttributes) {
  std::string text;
  // The path goes to Resources as given; only include sources are joined with folder_ and
  // normalized.
  if (!Resources::Instance().ReadThemeFile(themePath, &text)) {
    error_ = "missing layout " + themePath;
    return nullptr;
  }
  return BuildText(text, windowAttributes);
}

std::unique_ptr<Control> SkinBuilder::BuildText(std::string_view xml,
                                                AttributeList* windowAttributes) {
  // Counts start fresh for each top-level build, so one builder can be used again; they are not
  // reset for includes.
  ResetLimits();
  Reader reader;
  // The view need not end in a terminator, so it is copied with its explicit size.
  reader.xml.addData(QByteArray(xml.data(), qsizetype(xml.size())));
  if (!reader.xml.readNextStartElement()) {
    error_ = "empty layout";
    return nullptr;
  }
  std::unique_ptr<Control> root;
  if (reader.xml.name() == QLatin1StringView("Window")) {
    if (windowAttributes) *windowAttributes = ReadAttributes(reader.xml.attributes());
    while (!root && reader.xml.readNextStartElement()) root = BuildElement(reader, 0);
  } else {
    root = BuildElement(reader, 0);
  }
  // The limit check calls raiseError() with no message, so when a limit was hit, the reason
  // already in error_ is kept.
  if (reader.xml.hasError() || overLimit_) {
    if (!overLimit_) error_ = reader.xml.errorString().toStdString();
    return nullptr;
  }
  return root;
}

bool SkinBuilder::FillFile(const std::string& themePath, Box* target) {
  std::string text;
  if (!target || !Resources::Instance().ReadThemeFile(themePath, &text)) {
    error_ = "missing fragment " + themePath;
    return false;
  }
  ResetLimits();
  Reader reader;
  reader.xml.addData(QByteArray::fromStdString(text));
  if (!reader.xml.readNextStartElement()) {
    error_ = "empty fragment " + themePath;
    return false;
  }
  // The fragment root is not counted against the limits and its tag is not looked at; only its
  // attributes and children are used.
  target->ApplyAttributes(ReadAttributes(reader.xml.attributes()));
  BuildChildren(reader, target, 0);
  if (reader.xml.hasError() || overLimit_) {
    if (!overLimit_) error_ = reader.xml.errorString().toStdString();
    return false;
  }
  return true;
}

std::unique_ptr<Control> SkinBuilder::BuildInclude(const std::string& source, int depth) {
  if (depth >= kMaxIncludeDepth) {
    error_ = "includes nested too deep at " + source;
    return nullptr;
  }
  std::string text;
  // Example: folder_ "msgbox" with source "../common/bar.xml" is read as "common/bar.xml".
  if (!Resources::Instance().ReadThemeFile(NormalizeSkinPath(folder_ + "/" + source), &text)) {
    error_ = "missing include " + source;
    return nullptr;
  }
  Reader reader;
  reader.xml.addData(QByteArray::fromStdString(text));
  // An empty include file yields no control and leaves error_ unchanged.
  if (!reader.xml.readNextStartElement()) return nullptr;
  return BuildElement(reader, depth + 1);
}

void SkinBuilder::ResetLimits() {
  elements_ = 0;
  nesting_ = 0;
  overLimit_ = false;
}

bool SkinBuilder::WithinLimits(Reader& reader) {
  // overLimit_ stays set until the next ResetLimits, so once one file passes a limit, the next
  // element in any outer reader also raises an error there.
  if (!overLimit_ && nesting_ >= kMaxNesting) error_ = "layout nested too deep";
  if (!overLimit_ && ++elements_ > kMaxElements) error_ = "layout has too many controls";
  overLimit_ = overLimit_ || nesting_ >= kMaxNesting || elements_ > kMaxElements;
  if (overLimit_) reader.xml.raiseError();  // stops this file's reading at once
  return !overLimit_;
}

std::unique_ptr<Control> SkinBuilder::BuildElement(Reader& reader, int depth) {
  if (!WithinLimits(reader)) return nullptr;
  const std::string tag = reader.xml.name().toString().toStdString();
  const AttributeList attributes = ReadAttributes(reader.xml.attributes());
  if (tag == "Include") {
    // The Include element's own children are skipped, and the outer reader is left just past it.
    reader.xml.skipCurrentElement();
    return BuildInclude(Find(attributes, "source"), depth);
  }
  std::unique_ptr<Control> control = CreateStandardControl(tag);
  if (!control && custom_) control = custom_(tag);
  if (!control) {
    error_ = "unknown control " + tag;
    // Skipping keeps the unknown element's subtree from being read as siblings in the parent.
    reader.xml.skipCurrentElement();
    return nullptr;
  }
  control->ApplyAttributes(attributes);
  // nesting_ counts control levels across includes, while depth counts only include levels, which
  // is why depth is passed on unchanged here.
  ++nesting_;
  BuildChildren(reader, control.get(), depth);
  --nesting_;
  return control;
}

void SkinBuilder::BuildChildren(Reader& reader, Control* parent, int depth) {
  auto* box = dynamic_cast<Box*>(parent);
  auto* combo = dynamic_cast<Combo*>(parent);
  while (reader.xml.readNextStartElement()) {
    // A Combo takes <Item text textid> entries as list items, not as child controls.
    if (combo && reader.xml.name() == QLatin1StringView("Item")) {
      const AttributeList a = ReadAttributes(reader.xml.attributes());
      combo->AddItem(QString::fromStdString(Find(a, "text")), Find(a, "textid"));
      reader.xml.skipCurrentElement();
      continue;
    }
    // Only a Box can hold children; under any other control, the nested elements are skipped
    // whole.
    if (!box) {
      reader.xml.skipCurrentElement();
      continue;
    }
    // A child that fails is dropped, and its later siblings are still built.
    if (std::unique_ptr<Control> child = BuildElement(reader, depth)) box->Add(std::move(child));
  }
}

}  // namespace vht::kit
