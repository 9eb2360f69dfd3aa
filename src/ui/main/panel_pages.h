// What the main window's tabbed panels share: the hooks every panel takes from the
// window, finding a page's controls, and the tab box's pages made from skin fragments
// (built, looked at, cleared). UI thread.
#pragma once

#include <functional>
#include <memory>

#include "context/launcher_context.h"
#include "kit/box.h"
#include "kit/window.h"
#include "update/pipeline.h"

namespace vht::ui {

// What a panel's pages need from the main window.
struct PanelHooks {
  LauncherContext* context = nullptr;
  PipelinePoster poster;
  // Whether the download manager is paused, as the main window last heard.
  std::function<bool()> transfersPaused;
};

template <typename T>
T* FindIn(kit::Box* box, const char* name) {
  return dynamic_cast<T*>(box->FindByName(name));
}

// A page of a panel: the class that makes it and its fragment of the main skin.
template <typename Page>
struct PageKind {
  std::unique_ptr<Page> (*make)();
  const char* fragment;
};

template <typename Page, typename Concrete>
std::unique_ptr<Page> MakePage() {
  return std::make_unique<Concrete>();
}

// Adds the pages to `tabs` in the order of `kinds` and gives each its hooks.
template <typename Page, typename Hooks, size_t N>
void AddPages(kit::Window& window, kit::TabBox& tabs, const PageKind<Page> (&kinds)[N], const Hooks& hooks) {
  for (const PageKind<Page>& kind : kinds) {
    std::unique_ptr<Page> page = kind.make();
    window.FillBox(page.get(), kind.fragment);
    static_cast<Page*>(tabs.Add(std::move(page)))->Init(hooks);
  }
}

template <typename Page>
Page* PageAt(const kit::TabBox* tabs, int index) {
  return tabs ? dynamic_cast<Page*>(tabs->ItemAt(index)) : nullptr;
}

// Clears and removes the pages; `tabs` is forgotten.
template <typename Page>
void RemovePages(kit::TabBox*& tabs) {
  if (!tabs) return;
  for (int i = 0; i < tabs->Count(); ++i) {
    if (Page* page = PageAt<Page>(tabs, i)) page->Clear();
  }
  tabs->RemoveAll();
  tabs = nullptr;
}

}  // namespace vht::ui
