// The pages a print preview shows: `open` opens the preview dialog (modal);
// the dialog is read and closed as soon as it is up. -1 when no preview
// dialog opened.
#pragma once

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTimer>
#include <functional>

inline int previewPageCount(const std::function<void()> &open)
{
    int pages = -1;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (auto *preview = dialog->findChild<QPrintPreviewWidget *>())
            pages = preview->pageCount();
        dialog->reject();
    });
    open();
    return pages;
}
