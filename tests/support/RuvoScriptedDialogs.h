/*
 * Lets a test drive code that would block on a dialog: each override takes the front of the queue
 * for its kind, so answers come back in the order the test pushed them. The queues are
 * independent, so that order holds only within one kind, while captions mixes colour, file and
 * folder requests in call order.
 */
#pragma once

#include "RuvoDialogSeam.h"

#include <QDialog>
#include <QStringList>

#include <deque>
#include <functional>

// Answers the program's blocking dialogs from queues filled by a test, and
// records what was asked. An empty queue answers as a user who cancels.
class RuvoScriptedDialogs final : public RuvoDialogProviderI
{
public:
    struct Message
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };

    std::deque<QColor> colors;
    std::deque<QString> openFiles;
    std::deque<QString> saveFiles;
    std::deque<QString> folders;
    std::deque<QMessageBox::StandardButton> messageAnswers;
    // Called with the dialog to run; returns the dialog's result.
    std::deque<std::function<int(QDialog&)>> execs;

    QStringList captions;
    std::vector<Message> messages;
    int colorRequests = 0;

    // An invalid colour is also what QColorDialog returns on cancel, so callers take the same
    // path.
    QColor GetColor(const QColor&, QWidget*, const QString& title) override
    {
        ++colorRequests;
        captions << title;
        return Take(colors, QColor());
    }
    QString GetOpenFileName(QWidget*, const QString& caption, const QString&, const QString&) override
    {
        captions << caption;
        return Take(openFiles, QString());
    }
    QString GetSaveFileName(QWidget*, const QString& caption, const QString&, const QString&) override
    {
        captions << caption;
        return Take(saveFiles, QString());
    }
    QString GetExistingDirectory(QWidget*, const QString& caption, const QString&) override
    {
        captions << caption;
        return Take(folders, QString());
    }
    // With no queued answer the caller's default button comes back, or Ok if it named none; a
    // queued answer is not checked against the buttons offered.
    QMessageBox::StandardButton ShowMessage(QWidget*, QMessageBox::Icon icon, const QString& title,
                                            const QString& text, QMessageBox::StandardButtons,
                                            QMessageBox::StandardButton defaultButton) override
    {
        messages.push_back({icon, title, text});
        return Take(messageAnswers, defaultButton == QMessageBox::NoButton ? QMessageBox::Ok : defaultButton);
    }
    int Exec(QDialog& dialog) override
    {
        if (execs.empty())
            return QDialog::Rejected;
        // Taken off the queue before it runs, so a dialog opened from inside the answer gets the
        // next entry.
        auto answer = std::move(execs.front());
        execs.pop_front();
        return answer(dialog);
    }

private:
    // T is deduced from both arguments, so the fallback must have exactly the queue's element
    // type.
    template <typename T> static T Take(std::deque<T>& queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};
