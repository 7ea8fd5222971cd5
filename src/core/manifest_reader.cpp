// Reading the manifest's text as it streams past, member by member: a game of a million files
// is never held as a document beside the text and the entries made from it.

#include "core/manifest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

// JSON numbers are doubles: beyond 2^53 not every whole number has one, so a number up there
// could be off by some units and is taken as none at all.
constexpr double LARGEST_EXACT_NUMBER = 9007199254740992.0;

constexpr std::size_t NESTING_LIMIT = 1024;

// One value that is not an object or an array, as far as the manifest cares about it.
struct Scalar {
    enum class Kind { Number, String, Other } kind = Kind::Other;
    double number = 0;
    const std::string *text = nullptr;

    QString string() const
    {
        return kind == Kind::String
                   ? QString::fromUtf8(text->data(), static_cast<int>(text->size()))
                   : QString();
    }

    // A whole number from 0 to 2^53, or -1.
    qint64 whole_number() const
    {
        if (kind != Kind::Number || !(number >= 0 && number <= LARGEST_EXACT_NUMBER) ||
            number != std::floor(number))
            return -1;
        return static_cast<qint64>(number);
    }

    // A size past 2^53 is no file's that any disk holds, yet it was listed: it reads as 2^53,
    // which no download's check of the free space lets through, rather than as no size at all,
    // which would leave the download unbounded but for the disk's reserve.
    qint64 size() const
    {
        if (kind == Kind::Number && number > LARGEST_EXACT_NUMBER && number == std::floor(number))
            return static_cast<qint64>(LARGEST_EXACT_NUMBER);
        return whole_number();
    }
};

// Where in the manifest the reader is: each object or array it has entered, innermost last.
enum class Place {
    Document, // the top object
    Files,    // "files"
    Entry,    // one member of "files"
    Chunks,   // an entry's "chunks"
    Chunk,    // one of them
    Skipped,  // anything the manifest does not define, and whatever lies inside it
};

// Values of the wrong type read as empty and members nobody knows are skipped. A member named
// twice counts as its last value, and a key listed twice in "files" as its last entry.
class ManifestReader : public nlohmann::json_sax<Json> {
public:
    explicit ManifestReader(Manifest &manifest) : manifest(manifest) {}

    QString problem;   // why the text is not JSON, or not an object; empty when it is
    bool seen = false; // the document's value has begun

    bool null() override { return value({}); }
    bool boolean(bool) override { return value({}); }
    bool number_integer(number_integer_t number) override
    {
        return value({Scalar::Kind::Number, static_cast<double>(number)});
    }
    bool number_unsigned(number_unsigned_t number) override
    {
        return value({Scalar::Kind::Number, static_cast<double>(number)});
    }
    bool number_float(number_float_t number, const string_t &) override
    {
        return value({Scalar::Kind::Number, number});
    }
    bool string(string_t &text) override { return value({Scalar::Kind::String, 0, &text}); }
    bool binary(binary_t &) override { return value({}); }

    bool key(string_t &text) override
    {
        member = text;
        return true;
    }

    bool start_object(std::size_t) override
    {
        if (!may_nest())
            return false;
        places.push_back(object_place());
        return true;
    }

    bool end_object() override
    {
        const Place ended = places.back();
        places.pop_back();
        if (ended == Place::Entry)
            finish_entry();
        if (ended == Place::Chunk)
            finish_chunk();
        return true;
    }

    bool start_array(std::size_t) override
    {
        if (!may_nest())
            return false;
        places.push_back(array_place());
        return true;
    }

    bool end_array() override
    {
        places.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string &,
                     const nlohmann::detail::exception &error) override
    {
        // The library's message opens with its own reference, "[json.exception.…] ".
        const std::string text = error.what();
        const std::size_t reference_end = text.find("] ");
        problem = QString::fromStdString(
            reference_end == std::string::npos ? text : text.substr(reference_end + 2));
        return false;
    }

private:
    // No manifest nests deeply; past this depth a text is refused as a whole, as it always was.
    bool may_nest()
    {
        if (places.size() < NESTING_LIMIT)
            return true;
        problem = QStringLiteral("the document is nested deeper than %1 levels").arg(NESTING_LIMIT);
        return false;
    }

    Place where() const { return places.empty() ? Place::Skipped : places.back(); }
    bool at_member(const char *name) const { return member == name; }

    // The place an object opens, and what its opening means for its parent.
    Place object_place()
    {
        if (!seen) {
            seen = true;
            return Place::Document;
        }
        switch (where()) {
        case Place::Document:
            if (at_member(manifest_members::FILES)) {
                begin_files(true);
                return Place::Files;
            }
            document_value({});
            return Place::Skipped;
        case Place::Files:
            begin_entry(true);
            return Place::Entry;
        case Place::Entry:
            entry_value({});
            return Place::Skipped;
        case Place::Chunks:
            chunk = {QString(), -1};
            return Place::Chunk;
        default:
            return Place::Skipped;
        }
    }

    Place array_place()
    {
        if (!seen) {
            seen = true;
            problem = QStringLiteral("the document is an array, not an object");
            return Place::Skipped;
        }
        switch (where()) {
        case Place::Document:
            document_value({});
            return Place::Skipped;
        case Place::Files:
            begin_entry(false);
            return Place::Skipped;
        case Place::Entry:
            if (at_member(manifest_members::CHUNKS)) {
                has_chunks = true;
                chunks_are_array = true;
                chunks.clear();
                return Place::Chunks;
            }
            entry_value({});
            return Place::Skipped;
        case Place::Chunks:
            chunks.append({QString(), -1});
            return Place::Skipped;
        default:
            return Place::Skipped;
        }
    }

    bool value(const Scalar &scalar)
    {
        if (!seen) {
            seen = true;
            problem = QStringLiteral("the document is not an object");
            return true;
        }
        switch (where()) {
        case Place::Document:
            document_value(scalar);
            break;
        case Place::Files:
            begin_entry(false);
            break;
        case Place::Entry:
            entry_value(scalar);
            break;
        case Place::Chunks:
            chunks.append({QString(), -1});
            break;
        case Place::Chunk:
            if (at_member(manifest_members::SHA256))
                chunk.sha256 = scalar.string();
            else if (at_member(manifest_members::SIZE))
                chunk.size = scalar.size();
            break;
        case Place::Skipped:
            break;
        }
        return true;
    }

    void document_value(const Scalar &scalar)
    {
        if (at_member(manifest_members::GAME_VERSION))
            manifest.game_version = scalar.string();
        else if (at_member(manifest_members::LAUNCHER_VERSION))
            manifest.launcher_version = scalar.string();
        else if (at_member(manifest_members::PUBLISHED))
            manifest.published = Manifest::parse_time(scalar.string());
        else if (at_member(manifest_members::RELEASE))
            manifest.release = std::max<qint64>(scalar.whole_number(), 0);
        else if (at_member(manifest_members::FILES))
            begin_files(false);
    }

    void begin_files(bool is_object)
    {
        manifest.has_files = true;
        manifest.files_is_object = is_object;
        manifest.files.clear();
    }

    void begin_entry(bool is_object)
    {
        manifest.files.append(ManifestEntry());
        ManifestEntry &entry = manifest.files.last();
        entry.key = QString::fromUtf8(member.data(), static_cast<int>(member.size()));
        entry.is_object = is_object;
        has_chunks = false;
        chunks_are_array = false;
        chunks.clear();
    }

    void entry_value(const Scalar &scalar)
    {
        ManifestEntry &entry = manifest.files.last();
        if (at_member(manifest_members::HASH)) {
            entry.hash = scalar.string();
        } else if (at_member(manifest_members::PATH)) {
            QString path = scalar.string();
            // Neighbouring keys mostly lie in one folder: one copy of its name serves them all.
            if (path == previous_path)
                path = previous_path;
            previous_path = path;
            entry.path = path;
        } else if (at_member(manifest_members::SIZE)) {
            entry.size = scalar.size();
        } else if (at_member(manifest_members::SHA256)) {
            entry.sha256 = scalar.string();
        } else if (at_member(manifest_members::CHUNKS)) {
            has_chunks = true;
            chunks_are_array = false;
            chunks.clear();
        }
    }

    void finish_chunk() { chunks.append(chunk); }

    // A list that is anything but sound reads as none, so that a damaged one costs the player
    // the whole archive rather than a failed update. Judged once the entry is whole: the list
    // must add up to the entry's "size", wherever that stands.
    void finish_entry()
    {
        if (!has_chunks)
            return;
        ManifestEntry &entry = manifest.files.last();
        if (!chunks_are_array) {
            entry.chunks_problem = QStringLiteral("\"chunks\" is not an array");
            return;
        }
        entry.chunks_problem = chunk_list_problem(chunks, entry.size);
        if (entry.chunks_problem.isEmpty())
            entry.chunks = chunks;
    }

    Manifest &manifest;
    std::vector<Place> places;
    std::string member; // the name of the member whose value comes next
    QString previous_path;
    bool has_chunks = false;
    bool chunks_are_array = false;
    QVector<ChunkRef> chunks;
    ChunkRef chunk;
};

// How many members the "files" objects of a text hold, at most: a first pass that makes
// nothing, so that the list of entries is made at its size at once. A list that grew by copying
// itself would hold its old and its new self at the last step, half the entries again.
class EntryCounter : public nlohmann::json_sax<Json> {
public:
    std::size_t entries = 0;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return true; }
    bool key(string_t &text) override
    {
        if (depth == 1)
            at_files = text == manifest_members::FILES;
        else if (depth == 2 && in_files)
            ++entries;
        return true;
    }
    bool start_object(std::size_t) override { return enter(); }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

private:
    bool enter()
    {
        if (++depth > NESTING_LIMIT)
            return false;
        if (depth == 2)
            in_files = at_files;
        return true;
    }
    bool leave()
    {
        if (depth-- == 2)
            in_files = false;
        return true;
    }

    std::size_t depth = 0;
    bool at_files = false; // the top object's member being read is "files"
    bool in_files = false;
};

// In ascending key order by UTF-16 code unit, each key once, with its last entry. A publisher
// writes them so; anything else is put in that order here.
void order_entries(QVector<ManifestEntry> &files)
{
    const auto by_key = [](const ManifestEntry &a, const ManifestEntry &b) {
        return a.key < b.key;
    };
    if (std::adjacent_find(files.begin(), files.end(), [&](const auto &a, const auto &b) {
            return !by_key(a, b);
        }) == files.end())
        return;
    std::stable_sort(files.begin(), files.end(), by_key);
    int kept = 0;
    for (int i = 0; i < files.size(); ++i) {
        if (i + 1 < files.size() && files[i].key == files[i + 1].key)
            continue;
        if (kept != i)
            files[kept] = std::move(files[i]);
        ++kept;
    }
    files.resize(kept);
}

} // namespace

Manifest Manifest::parse(QByteArray json)
{
    Manifest manifest;
    EntryCounter counter;
    if (Json::sax_parse(json.constBegin(), json.constEnd(), &counter))
        manifest.files.reserve(static_cast<int>(counter.entries));
    ManifestReader reader(manifest);
    const bool read = Json::sax_parse(json.constBegin(), json.constEnd(), &reader);
    json = QByteArray();
    if (!read || !reader.problem.isEmpty()) {
        const QString problem = reader.problem;
        manifest = Manifest();
        manifest.problem = problem;
        return manifest;
    }
    order_entries(manifest.files);
    return manifest;
}
