// One open store and its current-record cache.
//
// Owns: the connection of one open store, its prepared statements, and the
// current record. Positions: 1..count is a record; 0 is before the first
// (after a skip before record 1); count+1 after the last; an empty store
// stands at 1 (= count+1). The record cursor walks the records in order:
// moving to the next record steps it, any other move restarts it, and the
// column values of the current row are taken from it only when read. It
// stays open between operations only where no other connection can write
// (an exclusive open, a batch, a scan); every write parks it first, taking
// the current row out of it. Memo and byte values load from the companion
// on first read, all of a row at once, by a second cursor that follows a
// walk. An exclusive open keeps one read transaction between operations, so
// moving and reading take no file locks; a shared open reads statement by
// statement and checks PRAGMA data_version to pick up other writers.
#include <algorithm>

#include "core/platform.h"
#include "store/store_internal.h"

namespace hsb {

RecordStore::Table::~Table()
{
    sqlite3_finalize(cursor);
    sqlite3_finalize(companionCursor);
    sqlite3_finalize(appendStmt);
    for (auto &entry : statements)
        sqlite3_finalize(entry.second);
    statements.clear();
    if (db)
        sqlite3_close_v2(db);
    db = nullptr;
    platform::unlock(mainFd);
    closeTracked(mainFd, true);
    closeTracked(companionFd, true);
}

sqlite3_stmt *RecordStore::Table::statement(const std::string &sql)
{
    auto it = statements.find(sql);
    if (it != statements.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return nullptr;
    }
    statements.emplace(sql, s);
    return s;
}

bool RecordStore::Table::exec(const std::string &sql)
{
    sqlite3_stmt *s = statement(sql);
    if (!s)
        return false;
    StmtGuard g(s);
    const int rc = sqlite3_step(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

void RecordStore::Table::park()
{
    if (rowFromCursor) {
        for (int f : columnFields)
            columnCell(f);
        rowFromCursor = false;
    }
    if (cursor)
        sqlite3_reset(cursor);
    cursorNo = 0;
    ++cursorRestarts;
    if (companionCursor)
        sqlite3_reset(companionCursor);
    companionNext = -1;
}

void RecordStore::Table::ensureRead()
{
    if (exclusive && !inBatch && sqlite3_get_autocommit(db))
        exec("BEGIN");
}

void RecordStore::Table::endRead()
{
    park();
    if (!inBatch && !sqlite3_get_autocommit(db))
        exec("COMMIT");
}

void RecordStore::Table::clearRow()
{
    rowLoaded = false;
    rowFromCursor = false;
    rowId = 0;
    rowDeleted = false;
    for (auto &c : cells)
        c = Cell();
    std::fill(cellLoaded.begin(), cellLoaded.end(), 1);
    std::fill(companionLoaded.begin(), companionLoaded.end(), 0);
}

void RecordStore::Table::prepareNames()
{
    columnNames.clear();
    cursorColumn.assign(fields.size(), -1);
    for (size_t i = 0; i < fields.size(); ++i)
        columnNames.push_back(columnName(int(i) + 1).toStdString());
    std::string sql = "SELECT no, id, del";
    int col = 3;
    for (int f : columnFields) {
        sql += ", " + columnNames[size_t(f - 1)];
        cursorColumn[size_t(f - 1)] = col++;
    }
    sql += " FROM main.hsb_records WHERE no >= ?1 ORDER BY no";
    sqlite3_finalize(appendStmt);
    appendStmt = nullptr;
    sqlite3_finalize(cursor);
    cursor = nullptr;
    sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &cursor, nullptr);
    sqlite3_finalize(companionCursor);
    companionCursor = nullptr;
    sqlite3_prepare_v3(db, "SELECT id, field, value FROM edt.hsb_values WHERE id >= ?1 ORDER BY id, field", -1,
                       SQLITE_PREPARE_PERSISTENT, &companionCursor, nullptr);
}

bool RecordStore::Table::loadRow(int no)
{
    // Column cells are overwritten from the cursor when read, so only the
    // companion cells need clearing here (cheaper along a walk).
    rowLoaded = rowFromCursor = rowDeleted = false;
    rowId = 0;
    for (size_t i = 0; i < cells.size(); ++i)
        if (inCompanion(fields[i].type) && cells[i].kind != Cell::Null)
            cells[i] = Cell();
    std::fill(companionLoaded.begin(), companionLoaded.end(), 0);
    if (!cursor) {
        clearRow();
        return false;
    }
    ensureRead();
    int rc;
    if (cursorNo > 0 && no == cursorNo + 1) {
        rc = sqlite3_step(cursor);
    } else {
        sqlite3_reset(cursor);
        ++cursorRestarts;
        sqlite3_bind_int(cursor, 1, no);
        rc = sqlite3_step(cursor);
    }
    if (rc != SQLITE_ROW || sqlite3_column_int(cursor, 0) != no) {
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            readFailed = true;
        sqlite3_reset(cursor);
        cursorNo = 0;
        clearRow();
        return false;
    }
    cursorNo = no;
    rowId = sqlite3_column_int64(cursor, 1);
    rowDeleted = sqlite3_column_int(cursor, 2) != 0;
    rowFromCursor = true;
    for (int f : columnFields)
        cellLoaded[size_t(f - 1)] = 0;
    rowLoaded = true;
    if (!keepsCursor())
        park();
    return true;
}

const Cell &RecordStore::Table::columnCell(int field)
{
    Cell &c = cells[size_t(field - 1)];
    if (!cellLoaded[size_t(field - 1)]) {
        c = cellFromStatement(cursor, cursorColumn[size_t(field - 1)]);
        cellLoaded[size_t(field - 1)] = 1;
    }
    return c;
}

void RecordStore::Table::loadCompanion()
{
    if (!companionCursor)
        return;
    ensureRead();
    int rc = SQLITE_ROW;
    const bool follow = keepsCursor() && companionNext >= 0 && companionNext <= rowId &&
                        companionRestarts == cursorRestarts;
    if (!follow) {
        sqlite3_reset(companionCursor);
        sqlite3_bind_int64(companionCursor, 1, rowId);
        rc = sqlite3_step(companionCursor);
    }
    companionRestarts = cursorRestarts;
    while (rc == SQLITE_ROW && sqlite3_column_int64(companionCursor, 0) < rowId)
        rc = sqlite3_step(companionCursor);
    while (rc == SQLITE_ROW && sqlite3_column_int64(companionCursor, 0) == rowId) {
        const int field = sqlite3_column_int(companionCursor, 1);
        if (field >= 1 && field <= int(fields.size()) && isCompanionField(field))
            cells[size_t(field - 1)] = cellFromStatement(companionCursor, 2);
        rc = sqlite3_step(companionCursor);
    }
    for (size_t i = 0; i < fields.size(); ++i)
        if (inCompanion(fields[i].type))
            companionLoaded[i] = 1;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        readFailed = true;
    if (rc == SQLITE_ROW && keepsCursor()) {
        companionNext = sqlite3_column_int64(companionCursor, 0);
    } else {
        sqlite3_reset(companionCursor);
        companionNext = -1;
    }
}

const Cell &RecordStore::Table::companionCell(int field)
{
    if (!companionLoaded[size_t(field - 1)] && rowLoaded)
        loadCompanion();
    return cells[size_t(field - 1)];
}

const Cell &RecordStore::Table::cell(int field)
{
    return isCompanionField(field) ? companionCell(field) : columnCell(field);
}

int RecordStore::Table::queryCount()
{
    ensureRead();
    sqlite3_stmt *s = statement("SELECT count(*) FROM main.hsb_records");
    if (!s)
        return 0;
    StmtGuard g(s);
    return sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
}

qint64 RecordStore::Table::queryDataVersion()
{
    sqlite3_stmt *s = statement("PRAGMA main.data_version");
    if (!s)
        return -1;
    StmtGuard g(s);
    return sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
}

void RecordStore::Table::reload()
{
    park();
    count = queryCount();
    if (count == 0)
        pos = 1;
    else
        pos = std::clamp(pos, 0, count + 1);
    if (hasRecord())
        loadRow(pos);
    else
        clearRow();
}

void RecordStore::Table::sync()
{
    if (exclusive || inBatch)
        return;
    const qint64 v = queryDataVersion();
    if (v == dataVersion)
        return;
    dataVersion = v;
    stamp = nextStamp();
    recordsChanged();
    reload();
}

void RecordStore::Table::moveTo(int p)
{
    pos = count == 0 ? 1 : std::clamp(p, 0, count + 1);
    if (hasRecord())
        loadRow(pos);
    else
        clearRow();
}

}  // namespace hsb
