// Scripted stand-ins for the program's dialogs and clock: answers are queued
// in advance, every text shown is recorded.
#pragma once

#include <QDateTime>
#include <QStringList>
#include <deque>
#include <optional>

#include "core/seams.h"

namespace hsb::test {

struct ShownMessage {
    QString kind;  // "message", "question", "input", "open", "save"
    QString title;
    QString text;
    BoxIcon icon = BoxIcon::None;
};

class FakeDialogs : public Dialogs {
public:
    std::vector<ShownMessage> shown;
    std::deque<bool> answers;                      // questions; Yes when empty
    std::deque<Answer> choices;                    // Yes/No/Cancel questions; Yes when empty
    std::deque<std::optional<QString>> inputs;     // input boxes; cancel when empty
    std::deque<QString> files;                     // file dialogs; cancel when empty

    void message(const QString &text, const QString &title, BoxIcon icon) override
    {
        shown.push_back({QStringLiteral("message"), title, text, icon});
    }
    bool question(const QString &text, const QString &title, BoxIcon icon) override
    {
        shown.push_back({QStringLiteral("question"), title, text, icon});
        if (answers.empty())
            return true;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    Answer askYesNoCancel(const QString &text, const QString &title, BoxIcon icon) override
    {
        shown.push_back({QStringLiteral("question"), title, text, icon});
        if (choices.empty())
            return Answer::Yes;
        Answer a = choices.front();
        choices.pop_front();
        return a;
    }
    std::optional<QString> input(const QString &title, const QString &prompt, const QString &) override
    {
        shown.push_back({QStringLiteral("input"), title, prompt, BoxIcon::None});
        if (inputs.empty())
            return std::nullopt;
        auto a = inputs.front();
        inputs.pop_front();
        return a;
    }
    QString openFile(const QString &title, const QString &, const QString &, const QString &) override
    {
        return nextFile(QStringLiteral("open"), title);
    }
    QString saveFile(const QString &title, const QString &, const QString &, const QString &) override
    {
        return nextFile(QStringLiteral("save"), title);
    }

    QStringList texts() const
    {
        QStringList out;
        for (const auto &m : shown)
            out << m.text;
        return out;
    }
    QString lastText() const { return shown.empty() ? QString() : shown.back().text; }

private:
    QString nextFile(const QString &kind, const QString &title)
    {
        shown.push_back({kind, title, QString(), BoxIcon::None});
        if (files.empty())
            return {};
        QString f = files.front();
        files.pop_front();
        return f;
    }
};

class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime t = QDateTime(QDate(2026, 12, 13), QTime(9, 0))) : t_(t) {}
    QDateTime now() const override { return t_; }
    void set(const QDateTime &t) { t_ = t; }
    void advanceSecs(qint64 s) { t_ = t_.addSecs(s); }

private:
    QDateTime t_;
};

}  // namespace hsb::test
