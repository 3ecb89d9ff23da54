/*
 * Builds a dialog that shows the file system's folders as a tree and gives back the one chosen.
 * The tree's current item is the only state: it switches OK on, and ChosenFolder reads it back as
 * a path. The starting folder is selected last, once the tree and its connections are in place.
 */
#include "frmMain/FolderPickerDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace kestrova {

FolderPickerDialog::FolderPickerDialog(QWidget* parent, const QString& prompt,
                                       const QString& folder)
    : QDialog(parent) {
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(true);
    resize(320, 380);

    auto* label = new QLabel(prompt, this);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);

    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setReadOnly(true);
    model_->setRootPath(QString());

    tree_ = new QTreeView(this);
    tree_->setModel(model_);
    // Column 0 holds the name; the other columns tell file details that a folder choice does not
    // need.
    for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
    tree_->header()->hide();
    tree_->setRootIndex(model_->index(QDir::rootPath()));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // Nothing is current yet, so there is nothing to accept.
    ok->setEnabled(false);
    // setModel gives the tree its selection model, so this connection has to follow it. It also
    // has to come before setCurrentIndex below, or a preselected folder would leave OK disabled.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [ok](const QModelIndex& current) { ok->setEnabled(current.isValid()); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(tree_);
    layout->addWidget(buttons);

    if (!folder.isEmpty()) {
        const QModelIndex index = model_->index(QDir(folder).absolutePath());
        // A folder the model cannot find is passed over: the tree opens with no selection, and OK
        // waits for a choice.
        if (index.isValid()) {
            tree_->setCurrentIndex(index);
            tree_->expand(index);
            // The model reads folders in the background: bring the selection into view once
            // its parents are there.
            connect(model_, &QFileSystemModel::directoryLoaded, this, [this] {
                tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
            });
        }
    }
}

QString FolderPickerDialog::ChosenFolder() const {
    return QDir::toNativeSeparators(model_->filePath(tree_->currentIndex()));
}

}  // namespace kestrova
