/*
 * Copies, compares, prints, hashes and converts notes, treating the editor document as one string
 * that is never parsed here. toJson writes absent dates and an absent folder as null, and fromJson
 * reads null or a missing member as absent again. fromJson works on a local note, so a throw
 * part-way leaves the caller with nothing half-filled.
 */
#include "features/notes/domain/note_entity.h"

#include "features/notes/domain/entity_json.h"

namespace varnel {

using namespace entity_json;

// Callers name just the fields to replace, as in {.title = t}; C++ wants such names in the order
// Changes declares them. Dates and folder go through applyTo because they can also be cleared.
NoteEntity NoteEntity::copyWith(const Changes& c) const
{
    NoteEntity copy = *this;
    copy.id = c.id.value_or(id);
    copy.title = c.title.value_or(title);
    copy.contentJson = c.contentJson.value_or(contentJson);
    copy.createdAt = c.createdAt.applyTo(createdAt);
    copy.updatedAt = c.updatedAt.applyTo(updatedAt);
    copy.folderId = c.folderId.applyTo(folderId);
    copy.isPinned = c.isPinned.value_or(isPinned);
    return copy;
}

bool NoteEntity::operator==(const NoteEntity& o) const
{
    return id == o.id && title == o.title && contentJson == o.contentJson &&
           sameDateTime(createdAt, o.createdAt) && sameDateTime(updatedAt, o.updatedAt) &&
           folderId == o.folderId && isPinned == o.isPinned;
}

QString NoteEntity::toString() const
{
    // The multi-argument arg replaces the markers in one pass, so a title such as "%3" is printed
    // as it stands.
    return QStringLiteral("NoteEntity(id: %1, title: %2, contentJson: %3, createdAt: %4, "
                          "updatedAt: %5, folderId: %6, isPinned: %7)")
        .arg(id, title, contentJson, showDate(createdAt), showDate(updatedAt), showText(folderId),
             isPinned ? QStringLiteral("true") : QStringLiteral("false"));
}

nlohmann::ordered_json NoteEntity::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id.toStdString();
    json["title"] = title.toStdString();
    json["contentJson"] = contentJson.toStdString();
    json["createdAt"] = dateOrNull(createdAt);
    json["updatedAt"] = dateOrNull(updatedAt);
    json["folderId"] = textOrNull(folderId);
    json["isPinned"] = isPinned;
    return json;
}

NoteEntity NoteEntity::fromJson(const nlohmann::ordered_json& json)
{
    if (!json.is_object()) {
        typeError("note", &json, "Map<String, dynamic>");
    }
    NoteEntity note;
    note.id = requiredText(json, "id");
    note.title = requiredText(json, "title");
    note.contentJson = requiredText(json, "contentJson");
    note.createdAt = optionalDateTime(json, "createdAt");
    note.updatedAt = optionalDateTime(json, "updatedAt");
    note.folderId = optionalText(json, "folderId");
    // A missing or null flag leaves the note unpinned; 1 or "true" throws, as nothing is converted
    // to bool.
    const auto* pinned = find(json, "isPinned");
    if (pinned != nullptr && !pinned->is_null()) {
        if (!pinned->is_boolean()) {
            typeError("isPinned", pinned, "bool?");
        }
        note.isPinned = pinned->get<bool>();
    }
    return note;
}

size_t qHash(const NoteEntity& n, size_t seed)
{
    seed = qHashMulti(seed, n.id, n.title, n.contentJson);
    // Each result is the next seed, so the two dates count by position and swapping them normally
    // changes the hash.
    seed = hashDate(n.createdAt, seed);
    seed = hashDate(n.updatedAt, seed);
    return qHashMulti(seed, n.folderId.value_or(QString()), n.folderId.has_value(), n.isPinned);
}

} // namespace varnel
