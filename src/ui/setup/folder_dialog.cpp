/*
 * Opens a window-modal Qt directory picker over the owner and turns either of its endings, a
 * folder selected or the picker rejected, into one call of the caller's callback, posted to the UI
 * thread.
 */
#include "ui/setup/folder_dialog.h"

#include <QFileDialog>

#include "base/thread_registry.h"
#include "base/weak_binding.h"
#include "kit/window.h"

namespace vht::ui {

void OpenFolderDialog(kit::Window& owner, const QString& title, const std::string& startFolder,
                      FolderChosen onDone) {
  auto* dialog = new QFileDialog(&owner, title, QString::fromStdString(startFolder));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setLayoutDirection(owner.IsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  // The answer is queued so that it runs after the picker has gone, and only while the
  // owner still exists.
  auto answer = std::make_shared<FolderChosen>(BindWeak(owner.Weak(), std::move(onDone)));
  auto post = [answer](int ok, const std::string& folder) {
    // Whichever signal comes first moves the callback out and clears the shared slot, so any later
    // signal finds it empty and posts nothing.
    if (!*answer) return;
    PostTask(kUiThread, [done = std::move(*answer), ok, folder] { done(ok, folder); });
    *answer = nullptr;
  };
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [post](const QString& folder) {
    post(folder.isEmpty() ? 0 : 1, folder.toStdString());
  });
  QObject::connect(dialog, &QFileDialog::rejected, dialog, [post] { post(0, {}); });
  dialog->open();
}

}  // namespace vht::ui
