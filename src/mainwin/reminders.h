// The three reminder lists of the start-up sequence, one line per loan:
// loans falling due soon, loans granted lately that still lack their first
// survey note, and loans whose follow-up date has come.
#pragma once

#include <QString>

#include "core/datetime.h"

namespace hsb {

class RecordStore;

inline const QString kDueSoonNotice = QStringLiteral("有贷款即将到期，注意清收和时效!");
inline const QString kSurveyDueNotice = QStringLiteral("你最近发放的这几笔贷款要进行第一次跟踪调查了");

// How far the lists look ahead and back, in days.
constexpr int kReminderDays = 30;

// Loans with a balance whose due date falls on one of the days from today
// to today + 30.
QString dueSoonList(RecordStore &store, DateTime today);
// Loans with a balance granted on one of the days from today - 30 to today
// whose survey notes (笔记) are still empty.
QString surveyDueList(RecordStore &store, DateTime today);
// Loans whose follow-up date (约) is set and is today or earlier.
QString followUpList(RecordStore &store, DateTime today);

}  // namespace hsb
