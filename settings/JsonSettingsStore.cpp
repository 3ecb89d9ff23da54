/*
 * Keeps settings in one JSON file, read whole when a key is opened and rewritten whole when values
 * are stored. Opening loads the file and passes its root object to a key object, which then
 * answers reads from memory without touching the file again. Writes change that memory first and
 * reach the disk through Commit, either at once or, after HoldWrites, when Flush is called.
 * Opening for writing also creates the folder and the key, and sets aside a copy of content it
 * cannot use.
 */
#include "settings/JsonSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/KestrovaError.h"
#include "core/ProductName.h"

namespace kestrova {

namespace {

// Text crosses to and from Qt in the local 8-bit encoding, the same in both directions.
QString ToQString(const std::string& text) { return QString::fromLocal8Bit(text); }

std::string FromQString(const QString& text) { return text.toLocal8Bit().toStdString(); }

// Kept apart because opening for writing treats each differently: Missing starts from an empty
// root, Unreadable is refused, and Corrupt is copied aside first.
enum class FileState { Missing, Unreadable, Corrupt, Valid };

struct LoadedFile {
    FileState state = FileState::Missing;
    QJsonObject root;
};

// Reports failure through the state instead of throwing; `root` is filled only when the state is
// Valid.
LoadedFile LoadFile(const QString& path) {
    LoadedFile loaded;
    QFile file(path);
    if (!file.exists()) return loaded;
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.state = FileState::Unreadable;
        return loaded;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Well-formed JSON is not enough: a file holding `[1, 2]` parses but has no keys, so it counts
    // as Corrupt.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        loaded.state = FileState::Corrupt;
        return loaded;
    }
    loaded.state = FileState::Valid;
    loaded.root = document.object();
    return loaded;
}

// Works on a snapshot of the whole file taken at opening. Commit writes the other keys back as
// they stood then.
class JsonSettingsKey : public SettingsKey {
public:
    // `values_` is built from `root_` and `key_`, so it must stay declared after them. A key
    // absent from the root gives an empty object.
    JsonSettingsKey(QString file_path, QJsonObject root, QString key, bool writable)
        : file_path_(std::move(file_path)),
          root_(std::move(root)),
          key_(std::move(key)),
          values_(root_.value(key_).toObject()),
          writable_(writable) {}

    bool ValueExists(const std::string& name) override { return values_.contains(ToQString(name)); }

    std::string ReadText(const std::string& name) override {
        const QJsonValue value = values_.value(ToQString(name));
        if (value.isUndefined() || value.isNull()) return std::string();
        if (!value.isString()) throw KestrovaError(InvalidDataTypeMessage(name));
        std::string text = FromQString(value.toString());
        // The text ends at its first zero character: "ab", zero, "cd" reads as "ab".
        const size_t zero = text.find('\0');
        if (zero != std::string::npos) text.resize(zero);
        return text;
    }

    int32_t ReadInteger(const std::string& name) override {
        const QJsonValue value = values_.value(ToQString(name));
        // Only an absent value fails this way; a JSON null is present and falls to the type error
        // below.
        if (value.isUndefined()) throw KestrovaError(FailedToGetDataMessage(name));
        if (!value.isDouble()) throw KestrovaError(InvalidDataTypeMessage(name));
        const double number = value.toDouble();
        // JSON has one number type, so whole numbers are told apart by value: 3.0 is read as 3,
        // while 2.5 is a type error.
        if (number != std::trunc(number)) throw KestrovaError(InvalidDataTypeMessage(name));
        // More than four bytes of data.
        if (number < -2147483648.0 || number > 2147483647.0) {
            throw KestrovaError(FailedToGetDataMessage(name));
        }
        // Exact, since the number is now known to be whole and in range; 3000000000 has already
        // been refused.
        return static_cast<int32_t>(number);
    }

    void WriteText(const std::string& name, const std::string& value) override {
        Store(name, QJsonValue(ToQString(value)));
    }
    void WriteInteger(const std::string& name, int32_t value) override {
        Store(name, QJsonValue(static_cast<qint64>(value)));
    }
    void DeleteValue(const std::string& name) override {
        // An absent name returns early, so the file is not rewritten for nothing.
        if (!values_.contains(ToQString(name))) return;
        values_.remove(ToQString(name));
        if (holding_) {
            changed_ = true;
            return;
        }
        Commit();  // the outcome of a deletion is not examined
    }

    // Holding is never switched off: after a Flush, later changes wait for the next one.
    void HoldWrites() override { holding_ = true; }
    void Flush() override {
        if (!changed_) return;
        // Cleared before the attempt, so a second Flush without new changes does nothing, even if
        // this one fails.
        changed_ = false;
        const std::optional<std::string> first = std::move(first_held_);
        // Moving from an optional leaves it engaged, so it is emptied explicitly; otherwise the
        // next batch would report this batch's name.
        first_held_.reset();
        // As for a deletion alone, the outcome is not examined when no value was written.
        if (!Commit() && first) throw KestrovaError(FailedToSetDataMessage(*first));
    }

    // Writes the whole file; false when the file cannot be replaced.
    bool Commit() {
        root_.insert(key_, values_);
        // QSaveFile writes to a temporary file and replaces the real one in commit(), so a failure
        // before that leaves the old settings intact.
        QSaveFile file(file_path_);
        if (!file.open(QIODevice::WriteOnly)) return false;
        const QByteArray bytes = QJsonDocument(root_).toJson(QJsonDocument::Indented);
        if (file.write(bytes) != bytes.size()) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    }

private:
    void Store(const std::string& name, const QJsonValue& value) {
        if (!writable_) throw KestrovaError(FailedToSetDataMessage(name));
        values_.insert(ToQString(name), value);
        if (holding_) {
            changed_ = true;
            // After writes of A, B and C, a failing Flush names A.
            if (!first_held_) first_held_ = name;
            return;
        }
        if (!Commit()) throw KestrovaError(FailedToSetDataMessage(name));
    }

    QString file_path_;
    QJsonObject root_;
    QString key_;
    // The key's current values, including held changes, so reads see them before Flush.
    QJsonObject values_;
    bool writable_;
    bool holding_ = false;  // see HoldWrites
    bool changed_ = false;
    std::optional<std::string> first_held_;
};

}  // namespace

JsonSettingsStore::JsonSettingsStore() : file_path_(DefaultFilePath()) {}

// With HOME at /home/u and no XDG_CONFIG_HOME, the folder is /home/u/.config; with neither set it
// becomes /.config.
std::string JsonSettingsStore::DefaultFilePath() {
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (config_home != nullptr && config_home[0] != '\0') {
        folder = config_home;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home != nullptr ? home : "") + "/.config";
    }
    return folder + "/" + kProductName + "/settings.json";
}

std::unique_ptr<SettingsKey> JsonSettingsStore::OpenForReading(const std::string& key_path) {
    LoadedFile loaded = LoadFile(ToQString(file_path_));
    const QString key = ToQString(key_path);
    if (loaded.state != FileState::Valid || !loaded.root.value(key).isObject()) return nullptr;
    return std::make_unique<JsonSettingsKey>(ToQString(file_path_), std::move(loaded.root), key,
                                             false);
}

std::unique_ptr<SettingsKey> JsonSettingsStore::OpenForWriting(const std::string& key_path) {
    const QString path = ToQString(file_path_);
    const QString key = ToQString(key_path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return nullptr;
    LoadedFile loaded = LoadFile(path);
    if (loaded.state == FileState::Unreadable) return nullptr;
    const bool key_unusable = loaded.state == FileState::Valid && loaded.root.contains(key) &&
                              !loaded.root.value(key).isObject();
    if (loaded.state == FileState::Corrupt || key_unusable) {
        // Keep what could not be read rather than silently losing it.
        const QString kept = path + ".bad";
        // QFile::copy refuses to overwrite, so an earlier copy is removed first. If copying fails,
        // the opening is given up and the original file stays as it is.
        QFile::remove(kept);
        if (!QFile::copy(path, kept)) return nullptr;
        // Only a corrupt file loses everything; with a single unusable key, the other keys are
        // carried over.
        if (loaded.state == FileState::Corrupt) loaded.root = QJsonObject();
        loaded.root.remove(key);
    }
    auto opened = std::make_unique<JsonSettingsKey>(path, std::move(loaded.root), key, true);
    if (!opened->Commit()) return nullptr;  // creates the key; fails when the file is not writable
    return opened;
}

}  // namespace kestrova
