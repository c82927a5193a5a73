// A box that takes a typed date: what every date box of the program does
// with text that is no date. The box keeps the text the officer typed; the
// reading of it is parseDate's (eight digits, 2026-1-5 and the like, date
// text).
#pragma once

#include <QString>
#include <functional>

class QLineEdit;

namespace hsb {

class Dialogs;

// When `box` is left for another box of its window, or Enter is pressed in
// it, while it holds text that is no date, it says kDateFormatMessage and
// keeps the focus. (Left for a button, the button's command checks the date
// and says so itself.) The Enter (its press and its release) goes no further, so
// nothing that follows from the date (the next box, a derived date, a
// command) runs on it. An empty box is a date (the empty date). `takesDates`
// tells whether the box reads dates at the moment (a lookup mask may take
// plain text); without it the box always does. Install it after the
// window's own filters on the box, so it sees the keys first.
void guardTypedDate(QLineEdit *box, Dialogs &dialogs, std::function<bool()> takesDates = {});

// Whether the text of a date box reads as a date (an empty box does).
bool isTypedDate(const QString &text);

}  // namespace hsb
