#pragma once

#include <QListWidget>

// The file list. Its items all take the grid's size, so a changed mark or name can move no item;
// the list's own reaction to changed data, a layout of every item (a full pass over a long list
// for each file converted), is left out, and only the changed item is painted again.
class FileListWidget : public QListWidget {
public:
    using QListWidget::QListWidget;

    // How many times the items were laid out, for the checks that marks never cause it.
    int LayoutCount() const { return layouts_; }

    void doItemsLayout() override {
        ++layouts_;
        QListWidget::doItemsLayout();
    }

protected:
    void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                     const QList<int>& roles) override {
        QAbstractItemView::dataChanged(top_left, bottom_right, roles);
    }

private:
    int layouts_ = 0;
};
