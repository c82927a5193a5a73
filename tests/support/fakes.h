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
    QString kind;  // "message", "question", "choice", "input", "open", "save", "folder"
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
    std::deque<QString> files;                     // file and folder dialogs; cancel when empty
    // Questions with buttons of their own: the index of the button picked.
    // Unscripted, the second button: for the question on closing the main
    // window that is leaving without a backup, as the program always did.
    std::deque<int> picks;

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
    int choose(const QString &text, const QString &title, const QStringList &buttons, BoxIcon icon) override
    {
        shown.push_back({QStringLiteral("choice"), title, text, icon});
        choiceButtons.push_back(buttons);
        if (picks.empty())
            return buttons.size() > 1 ? 1 : 0;
        const int a = picks.front();
        picks.pop_front();
        return a;
    }
    std::vector<QStringList> choiceButtons;  // the buttons of each choice shown
    std::optional<QString> input(const QString &title, const QString &prompt, const QString &) override
    {
        shown.push_back({QStringLiteral("input"), title, prompt, BoxIcon::None});
        if (inputs.empty())
            return std::nullopt;
        const std::optional<QString> next = std::move(inputs.front());
        inputs.pop_front();
        if (!next)
            return std::nullopt;
        return *next;
    }
    QString openFile(const QString &title, const QString &, const QString &, const QString &,
                     const QString &suffix) override
    {
        openSuffixes.push_back(suffix);
        return nextFile(QStringLiteral("open"), title);
    }
    std::vector<QString> openSuffixes;  // the default suffix of each open dialog
    QString chooseFolder(const QString &title, const QString &) override
    {
        return nextFile(QStringLiteral("folder"), title);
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
