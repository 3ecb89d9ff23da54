/*
 * Stands in for the real dialogs, boxes and pointer, so a test can run the window without anyone
 * at the screen. A test fills the answer queues and sets the hooks, triggers a command, then reads
 * the public vectors to see what the window asked for. The three dialog methods note their
 * arguments first and then take an answer through Next, so a cancelled dialog leaves a record too.
 */
#pragma once

#include <QMenu>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frmMain/Platform.h"

namespace kestrova::testing {

// The platform seam scripted for tests: it records the boxes it was asked to show and answers
// the dialogs from queues.
class FakePlatform : public Platform {
public:
    struct Box {
        QString text;
        QString caption;
        bool run_box;  // the batch run's own box
    };

    void ShowErrorBox(QWidget*, const QString& text, const QString& caption) override {
        boxes.push_back({text, caption, false});
    }
    // The box is recorded before the hook runs, so the hook already finds it at boxes.back().
    void ShowRunErrorBox(QWidget*, const QString& text) override {
        boxes.push_back({text, QString(), true});
        if (on_run_box) on_run_box();
    }
    std::optional<QStringList> ChoosePictures(QWidget*, const QString& proposed) override {
        picture_proposals.push_back(proposed);
        return Next(picture_answers);
    }
    std::optional<QString> ChooseListFile(QWidget*, const QString& proposed) override {
        list_proposals.push_back(proposed);
        return Next(list_answers);
    }
    std::optional<QString> BrowseForFolder(QWidget*, const QString& prompt,
                                           const QString& folder) override {
        folder_prompts.push_back(prompt);
        folder_starts.push_back(folder);
        return Next(folder_answers);
    }
    // Counts before calling the hook, so the first point reports 1.
    void ProcessPendingEvents() override {
        ++pending_event_points;
        if (on_pending_events) on_pending_events(pending_event_points);
    }
    void SetBusyPointer(bool busy) override { busy_pointer.push_back(busy); }
    void PopupMenu(QMenu* menu, const QPoint& screen_point) override {
        popup_menu = menu;
        popup_point = screen_point;
    }
    std::string ExecutableDirectory() override { return executable_directory; }

    std::vector<Box> boxes;
    std::deque<std::optional<QStringList>> picture_answers;
    std::deque<std::optional<QString>> list_answers;
    std::deque<std::optional<QString>> folder_answers;
    std::vector<QString> picture_proposals, list_proposals, folder_prompts, folder_starts;
    int pending_event_points = 0;
    std::function<void(int)> on_pending_events;  // called at each point, with its number
    std::function<void()> on_run_box;
    std::vector<bool> busy_pointer;
    QMenu* popup_menu = nullptr;
    QPoint popup_point;
    std::string executable_directory;

private:
    // An empty queue and a queued nullopt give the same result, a cancelled dialog. A test that
    // clicks more often than it queued answers therefore sees cancels, not an error.
    template <typename T>
    static std::optional<T> Next(std::deque<std::optional<T>>& answers) {
        if (answers.empty()) return std::nullopt;
        // Taken out before pop_front, which destroys the front element.
        std::optional<T> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace kestrova::testing
