#pragma once

// What each of the application core's fuzz targets does with one input. The fuzz entry points
// and the tests that replay the seed corpora and the findings share these, so a finding fails
// the normal test run the way it failed under the fuzzer.

#include "core/providers/app_settings.h"
#include "core/providers/editor_settings.h"
#include "core/providers/settings_text.h"
#include "core/utils/exceptions.h"
#include "core/utils/text_codec.h"
#include "features/archive/data/import_service.h"
#include "features/archive/data/vx_manifest.h"
#include "features/archive/data/zip_archive.h"
#include "features/notes/domain/folder_entity.h"
#include "features/notes/domain/note_entity.h"
#include "features/sync/data/pull_answer_reader.h"
#include "features/sync/data/sync_api_answers.h"
#include "features/sync/data/sync_server_config.h"
#include "fuzz_replay.h"

#include <QByteArrayView>

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <variant>

namespace varnel::fuzz {

using scrivlet::fuzz::require;

// A settings section read, written back as the settings screen writes it, and read again to
// the same settings. A section of the wrong shape is refused as a whole.
template <typename Section>
void sectionRoundTrip(const nlohmann::ordered_json& root, const char* key)
{
    const auto it = root.find(key);
    if (it == root.end() || !it->is_object())
        return;
    try {
        const Section section = Section::fromJson(*it);
        require(Section::fromJson(section.toJson()) == section,
                "a written settings section reads back unchanged");
    } catch (const Error&) {
        // Refused as a whole: the defaults apply, which is what a malformed section must get.
    }
}

inline void settingsFileInput(QByteArrayView bytes)
{
    const auto root = parseSettingsText(bytes);
    if (!root)
        return;
    // The file's text as a section write stores it loads again.
    const std::string text =
        root->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    require(parseSettingsText(QByteArrayView(text.data(), qsizetype(text.size()))).has_value(),
            "a rewritten settings file reads again");
    sectionRoundTrip<AppSettings>(*root, "app");
    sectionRoundTrip<EditorSettings>(*root, "editor");
    (void)syncServerUrlFromSettings(*root);
}

/// A pull answer read in two pieces split at `at`: the entries, or the text of the fault.
inline std::variant<PullResult, QString> readPullInPieces(QByteArrayView text, qsizetype at)
{
    try {
        PullAnswerReader reader(QStringLiteral("fuzz"));
        for (QByteArrayView piece : {text.first(at), text.sliced(at)}) {
            (void)reader.feed(piece);
        }
        reader.finish();
        return reader.take();
    } catch (const Error& e) {
        return e.message();
    }
}

// A pull answer reads the same however its bytes are split: the same entries, or the same fault.
inline void pullAnswerInput(QByteArrayView body, const QByteArray& contentType)
{
    QByteArray text = body.toByteArray();
    if (auto decoder = answerJsonDecoder(contentType)) {
        text = QString(decoder->decode(text)).toUtf8();
    }
    const auto whole = readPullInPieces(text, text.size());
    const auto split = readPullInPieces(text, text.size() / 2);
    require(whole == split, "a pull answer reads the same in two pieces as in one");
}

// The first byte picks the operation whose answer the rest is; its first line is the content
// type, the remainder the body.
inline void accountAnswerInput(QByteArrayView bytes)
{
    using Reader = std::function<void(const JsonShape&)>;
    // The pull's answer is read as it arrives, by a reader of its own (index 5).
    constexpr std::size_t pull = 5;
    static const std::array<Reader, 11> readers{
        [](const JsonShape& json) { (void)readChallengeAnswer(json); },
        [](const JsonShape& json) { (void)readLoginAnswer(json); },
        [](const JsonShape& json) { (void)readAccountKeyAnswer(json); },
        [](const JsonShape& json) { (void)readDeviceListAnswer(json); },
        [](const JsonShape& json) { (void)readPushAnswer(json); },
        nullptr,
        [](const JsonShape& json) { (void)readFetchedNoteAnswer(json); },
        [](const JsonShape& json) { (void)readFetchedFolderAnswer(json); },
        [](const JsonShape& json) { (void)readImageUploadAnswer(json); },
        [](const JsonShape& json) { (void)readShareAnswer(json, QStringLiteral("fuzz")); },
        [](const JsonShape& json) { (void)readShareListAnswer(json); },
    };
    if (bytes.isEmpty())
        return;
    const std::size_t picked = std::size_t(bytes[0]) % readers.size();
    const Reader& reader = readers[picked];
    bytes = bytes.sliced(1);
    const qsizetype lineEnd = bytes.indexOf('\n');
    const QByteArray contentType = lineEnd < 0 ? QByteArray() : bytes.first(lineEnd).toByteArray();
    const QByteArray body = (lineEnd < 0 ? bytes : bytes.sliced(lineEnd + 1)).toByteArray();
    (void)answerText(body, contentType);
    if (picked == pull) {
        pullAnswerInput(body, contentType);
        return;
    }
    try {
        reader(answerJson(body, contentType, QStringLiteral("fuzz")));
    } catch (const Error&) {
        // A format error: the operation fails with it, which is what a malformed answer gets.
    }
}

// Inflating more than this is the memory limit's business, not the reader's.
inline constexpr std::uint64_t maxFuzzedEntryBytes = 1 << 20;

inline nlohmann::ordered_json archiveJson(const ZipReader& zip, std::size_t index)
{
    return nlohmann::ordered_json::parse(decodeUtf8Strict(zip.read(index)).toStdString());
}

template <typename Entity> void entityRoundTrip(const nlohmann::ordered_json& json)
{
    const Entity entity = Entity::fromJson(json);
    require(Entity::fromJson(entity.toJson()) == entity, "an exported item imports unchanged");
}

// The export archive as the import reads it, in memory: the ZIP directory, every entry inflated
// and the JSON entries read as manifest, folders and notes.
inline void archiveInput(QByteArrayView bytes)
{
    try {
        const ZipReader zip(bytes);
        if (zip.totalSize() > ImportService::maxInflatedBytes)
            return;
        const auto& entries = zip.entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const ZipReader::Entry& entry = entries[i];
            if (entry.isDirectory || entry.size > maxFuzzedEntryBytes)
                continue;
            try {
                if (entry.name == QLatin1String("manifest.json")) {
                    (void)VxManifest::fromJson(archiveJson(zip, i));
                } else if (entry.name == QLatin1String("folders.json")) {
                    const auto list = archiveJson(zip, i);
                    if (list.is_array()) {
                        for (const auto& item : list)
                            entityRoundTrip<FolderEntity>(item);
                    }
                } else if (entry.name.endsWith(QLatin1String(".json"))) {
                    entityRoundTrip<NoteEntity>(archiveJson(zip, i));
                } else {
                    (void)zip.read(i);
                }
            } catch (const Error&) {
                // The import stops at this entry with the error; the next entry is read here
                // only to reach further.
            } catch (const nlohmann::json::exception&) {
                // Not JSON: the import fails with a format error naming the entry.
            }
        }
    } catch (const Error&) {
        // Not a ZIP archive: the import fails with a format error.
    }
}

} // namespace varnel::fuzz
