/*
 * Converts address book records to and from vCard text and keeps them as one .vcf file per record
 * in a directory. vCardFromRecord escapes values, folds lines and puts unknown labels into grouped
 * X-ABLABEL properties; recordFromVCard unfolds the first card in the text, parses its content
 * lines and maps known properties back into a record. The directory book reads every card when it
 * is constructed. addRecord and removeRecord only queue changes in m_added and m_removed, and
 * save() writes them to disk. AddressBook::open prefers a configured directory, then the desktop
 * address book, then the default directory.
 */
#include "platform/system/AddressBook.h"

#include "platform/base/Log.h"
#include "platform/system/EvolutionAddressBook.h"
#include "platform/system/FileSystem.h"
#include "platform/system/GLibOwnership.h"
#include "platform/system/UserDefaults.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <glib.h>
#include <unistd.h>

namespace platform {

namespace {

// Every failure that write() reports carries this domain, with code -1 and a message naming the
// file or directory.
constexpr std::string_view errorDomain = "AddressBookErrorDomain";
// The first physical line may take 75 octets; each continuation takes 74 plus its leading blank,
// so no line is longer than 75.
constexpr size_t foldWidth = 75; // octets per line, line end not counted

// Where the components of a postal address go in an ADR value (post office
// box, extended address, street, locality, region, postal code, country).
constexpr std::array<std::pair<std::string_view, size_t>, 5> addressComponents { {
    { AddressKey::Street, 2 },
    { AddressKey::City, 3 },
    { AddressKey::State, 4 },
    { AddressKey::ZIP, 5 },
    { AddressKey::Country, 6 },
} };
// A non-standard ADR parameter that carries AddressKey::CountryCode, since no ADR component holds
// it.
constexpr std::string_view countryCodeParameter = "X-COUNTRY-CODE";

// Changes only ASCII letters, so the bytes of UTF-8 sequences pass through unchanged; lower()
// below works the same way.
std::string upper(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = char(g_ascii_toupper(c));
    return result;
}

std::string lower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = char(g_ascii_tolower(c));
    return result;
}

// Text values: backslash, comma and semicolon escaped, line breaks as \n,
// other control characters left out.
std::string escapeText(std::string_view text)
{
    // For example "a,b\r\nc" becomes "a\,b\nc": the comma is escaped and the line break turns into
    // the two characters backslash and n.
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
        case '\\':
        case ',':
        case ';':
            result += '\\';
            result += c;
            break;
        // A CR directly before an LF is dropped so that CRLF yields one \n; a lone CR falls
        // through and is written as \n as well.
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == '\n')
                break;
            [[fallthrough]];
        case '\n':
            result += "\\n";
            break;
        default:
            // Bytes 0x80 and up are kept, so UTF-8 text survives; a tab becomes a space and any
            // other control byte is dropped.
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
                result += c;
            else if (c == '\t')
                result += ' ';
        }
    }
    return result;
}

// URI values are not escaped; control characters cannot be in them.
std::string cleanURI(std::string_view text)
{
    std::string result;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            result += c;
    }
    return result;
}

// Reverses escapeText: \n or \N gives a line break and any other escaped character stands for
// itself, so "\," gives ",". A backslash at the very end is kept as it is.
std::string unescapeText(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        char next = text[++i];
        result += (next == 'n' || next == 'N') ? '\n' : next;
    }
    return result;
}

// Splits at the separator where it is not escaped; the parts stay escaped.
std::vector<std::string_view> splitUnescaped(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The character after a backslash is skipped, so "a\;b;c" split at ';' gives "a\;b" and
        // "c". A trailing backslash ends the loop.
        if (text[i] == '\\') {
            ++i;
            continue;
        }
        if (text[i] == separator) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last part is always pushed, so the result is never empty; empty text gives one empty
    // part, and recordFromVCard relies on this when it calls front() for ORG.
    parts.push_back(text.substr(start));
    return parts;
}

// A parameter value with the caret encoding of RFC 6868, quoted when it
// holds a separator.
std::string parameterValue(std::string_view value)
{
    std::string encoded;
    bool quote = false;
    for (char c : value) {
        if (c == '^')
            encoded += "^^";
        else if (c == '\n')
            encoded += "^n";
        else if (c == '"')
            encoded += "^'";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            continue;
        else {
            // Quoting is needed for characters that would otherwise end the parameter or the value
            // list. For example "US" stays US, while "a b" becomes "a b" in double quotes.
            quote = quote || c == ':' || c == ';' || c == ',' || c == ' ';
            encoded += c;
        }
    }
    return quote ? '"' + encoded + '"' : encoded;
}

// Strips one pair of surrounding quotes and decodes ^^, ^n and ^'. Any other caret sequence is
// kept literally, so "^x" stays "^x".
std::string decodeParameterValue(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    std::string result;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '^' && i + 1 < value.size()) {
            char next = value[i + 1];
            if (next == '^' || next == 'n' || next == '\'') {
                result += next == '^' ? '^' : next == 'n' ? '\n'
                                                          : '"';
                ++i;
                continue;
            }
        }
        result += value[i];
    }
    return result;
}

// Folds a content line into lines of at most 75 octets, never inside a
// UTF-8 sequence, each continuation starting with a blank.
void appendFolded(std::string& out, std::string_view line)
{
    size_t limit = foldWidth;
    while (line.size() > limit) {
        size_t cut = limit;
        // Moves the cut back over UTF-8 continuation bytes (10xxxxxx), so a multi-byte character
        // moves whole onto the next line.
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xc0) == 0x80)
            --cut;
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        // After the first cut every later line starts with the blank added above, so one octet
        // less of content fits.
        limit = foldWidth - 1;
    }
    out.append(line);
    out += "\r\n";
}

// Labels that vCard has a TYPE value for; others go into an X-ABLABEL of
// the property's group, as address book applications write them.
bool isTypeLabel(std::string_view property, std::string_view label)
{
    // work and home are valid for any property; the telephone types count only for TEL, so an
    // EMAIL labelled "cell" gets a group and an X-ABLABEL.
    static constexpr std::string_view common[] = { "work", "home" };
    static constexpr std::string_view telephone[] = { "text", "voice", "fax", "cell", "video", "pager", "textphone" };
    if (std::find(std::begin(common), std::end(common), label) != std::end(common))
        return true;
    return property == "TEL" && std::find(std::begin(telephone), std::end(telephone), label) != std::end(telephone);
}

// Builds one card's text, line by line. m_groups numbers the groups item1, item2 and so on in the
// order labelled properties need them, so each group name is unique within the card.
class VCardWriter {
public:
    explicit VCardWriter(VCardVersion version)
        : m_version(version)
    {
    }
    void property(std::string_view name, std::string_view parameters, std::string_view value)
    {
        appendFolded(m_text, std::string(name) + std::string(parameters) + ':' + std::string(value));
    }
    // A property with a label: TYPE for a known one, a group with its own
    // label otherwise.
    void labeledProperty(std::string_view name, std::string parameters, std::string_view label, std::string_view value)
    {
        if (label.empty() || isTypeLabel(name, label)) {
            if (!label.empty())
                parameters += ";TYPE=" + (m_version == VCardVersion::V3 ? upper(label) : std::string(label));
            property(name, parameters, value);
            return;
        }
        // For example a phone labelled "mobile" is written as item1.TEL:... followed by
        // item1.X-ABLABEL:mobile; labelOf reads it back through the shared group.
        std::string group = "item" + std::to_string(++m_groups);
        property(group + '.' + std::string(name), parameters, value);
        property(group + ".X-ABLABEL", "", escapeText(label));
    }
    // Moves the text out, so each writer yields its card only once.
    std::string take() { return std::move(m_text); }

private:
    VCardVersion m_version;
    std::string m_text;
    int m_groups { 0 };
};

// Picks the media type from the data's leading bytes and falls back to application/octet-stream
// when none matches.
std::string_view mediaTypeOf(std::string_view bytes)
{
    if (bytes.starts_with("\x89PNG"))
        return "image/png";
    if (bytes.starts_with("\xff\xd8"))
        return "image/jpeg";
    if (bytes.starts_with("GIF8"))
        return "image/gif";
    return "application/octet-stream";
}

std::string base64(std::string_view bytes)
{
    GUniquePtr<gchar> encoded { g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()) };
    return encoded.get();
}

// Whitespace is removed before decoding so that blanks inside the value do not reach the decoder.
// A null result from GLib gives an empty string.
std::string fromBase64(std::string_view text)
{
    std::string copy(text);
    copy.erase(std::remove_if(copy.begin(), copy.end(), [](char c) { return g_ascii_isspace(c); }), copy.end());
    gsize length = 0;
    GUniquePtr<gchar> decoded { reinterpret_cast<gchar*>(g_base64_decode(copy.c_str(), &length)) };
    return decoded ? std::string(decoded.get(), length) : std::string();
}

// One unfolded vCard line: an optional group (lower case), the property name (upper case), the
// parameters in their order, and the still-escaped value.
struct ContentLine {
    std::string group;
    std::string name;
    std::vector<std::pair<std::string, std::string>> parameters; // names upper case, values decoded
    std::string value;

    // Collects every TYPE parameter, split at commas and lower-cased; for example TYPE=WORK,VOICE
    // gives work and voice.
    std::vector<std::string> types() const
    {
        std::vector<std::string> result;
        for (auto& [name, value] : parameters) {
            if (name != "TYPE")
                continue;
            for (auto part : splitUnescaped(value, ','))
                result.push_back(lower(part));
        }
        return result;
    }
    // Returns the first parameter with that name; the name must be given in upper case, as the
    // parser stores it.
    std::optional<std::string> parameter(std::string_view wanted) const
    {
        for (auto& [name, value] : parameters) {
            if (name == wanted)
                return value;
        }
        return std::nullopt;
    }
};

// For example "item1.TEL;TYPE=cell:+1 555" gives group item1, name TEL, the parameter TYPE=cell
// and the value "+1 555". The answer is no line when there is no ':' or the name is empty.
std::optional<ContentLine> parseContentLine(std::string_view line)
{
    ContentLine parsed;
    size_t i = 0;
    while (i < line.size() && line[i] != ';' && line[i] != ':')
        ++i;
    std::string_view name = line.substr(0, i);
    if (i == line.size() || name.empty())
        return std::nullopt;
    if (size_t dot = name.find('.'); dot != std::string_view::npos) {
        parsed.group = lower(name.substr(0, dot));
        name.remove_prefix(dot + 1);
    }
    parsed.name = upper(name);
    while (i < line.size() && line[i] == ';') {
        size_t start = ++i;
        bool quoted = false;
        // Inside double quotes ';' and ':' do not end the parameter, so a quoted value may contain
        // them.
        while (i < line.size() && (quoted || (line[i] != ';' && line[i] != ':'))) {
            if (line[i] == '"')
                quoted = !quoted;
            ++i;
        }
        std::string_view parameter = line.substr(start, i - start);
        size_t equals = parameter.find('=');
        if (equals == std::string_view::npos) // vCard 2.1 style: a bare type
            parsed.parameters.emplace_back("TYPE", std::string(parameter));
        else
            parsed.parameters.emplace_back(upper(parameter.substr(0, equals)), decodeParameterValue(parameter.substr(equals + 1)));
    }
    // The parameters ran to the end of the line without a ':', so the line has no value.
    if (i == line.size())
        return std::nullopt;
    // Only the first unquoted ':' separates the value, so colons inside the value (as in URLs) are
    // kept.
    parsed.value = std::string(line.substr(i + 1));
    return parsed;
}

// The content lines of the first card in the text, unfolded.
std::vector<ContentLine> contentLines(std::string_view text)
{
    // Accepts LF or CRLF line ends. A line that starts with a space or tab continues the previous
    // one, without that one character; empty lines are skipped.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t') && !lines.empty())
            lines.back().append(line.substr(1));
        else if (!line.empty())
            lines.emplace_back(line);
        start = end + 1;
    }
    std::vector<ContentLine> parsed;
    bool inCard = false;
    // Lines before BEGIN:VCARD and lines that fail to parse are ignored, and an END:VCARD seen
    // before any BEGIN is skipped. The first END after a BEGIN stops the scan, so later cards are
    // not read. Text with no BEGIN gives no lines.
    for (auto& line : lines) {
        auto content = parseContentLine(line);
        if (!content)
            continue;
        if (content->name == "BEGIN" && upper(content->value) == "VCARD") {
            inCard = true;
            continue;
        }
        if (content->name == "END" && upper(content->value) == "VCARD") {
            if (inCard)
                break;
            continue;
        }
        if (inCard)
            parsed.push_back(std::move(*content));
    }
    return parsed;
}

// The label is the X-ABLABEL of the line's group when it has one; otherwise it is the first TYPE
// that is not pref, internet or x400; otherwise empty.
std::string labelOf(const ContentLine& line, const std::vector<ContentLine>& all)
{
    if (!line.group.empty()) {
        for (auto& other : all) {
            if (other.group == line.group && other.name == "X-ABLABEL")
                return unescapeText(other.value);
        }
    }
    for (auto& type : line.types()) {
        if (type != "pref" && type != "internet" && type != "x400")
            return type;
    }
    return {};
}

} // namespace

// Returns the first field with that exact name; names are compared case-sensitively.
std::optional<std::string> AddressBookRecord::extensionField(std::string_view name) const
{
    for (auto& [fieldName, value] : extensionFields) {
        if (fieldName == name)
            return value;
    }
    return std::nullopt;
}

// Writes one card with CRLF line ends. The UID is passed in, and the PRODID is fixed.
std::string vCardFromRecord(const AddressBookRecord& record, std::string_view uid, VCardVersion version)
{
    bool organization = record.kind == AddressBookRecordKind::Organization;
    bool version3 = version == VCardVersion::V3;
    VCardWriter writer(version);
    writer.property("BEGIN", "", "VCARD");
    writer.property("VERSION", "", version3 ? "3.0" : "4.0");
    writer.property("PRODID", "", "-//Zapri//Address Book//EN");
    writer.property("UID", "", cleanURI(uid));
    if (organization)
        writer.property("KIND", "", "org");
    std::string formattedName = record.formattedName;
    // An organization without a formatted name takes its organization name as FN, because FN is
    // always written.
    if (formattedName.empty() && organization)
        formattedName = record.organization.value_or("");
    writer.property("FN", "", escapeText(formattedName));
    if (record.organization)
        writer.property("ORG", "", escapeText(*record.organization));
    for (auto& phone : record.phones)
        writer.labeledProperty("TEL", version3 ? "" : ";VALUE=text", phone.label, escapeText(phone.value));
    for (auto& email : record.emails)
        writer.labeledProperty("EMAIL", "", email.label, escapeText(email.value));
    for (auto& address : record.addresses) {
        // Only components 2 to 6 are filled, so box and extended address stay empty. For example
        // Street "1 Main" and City "X" give ";;1 Main;X;;;". Keys that match nothing are dropped;
        // when CountryCode appears more than once, the last one is kept.
        std::array<std::string, 7> components;
        std::string parameters;
        for (auto& [key, value] : address.value) {
            const auto& name = key; // clang 14 cannot capture a structured binding
            auto component = std::find_if(addressComponents.begin(), addressComponents.end(), [&](auto& entry) { return entry.first == name; });
            if (component != addressComponents.end())
                components[component->second] = escapeText(value);
            else if (key == AddressKey::CountryCode)
                parameters = ";" + std::string(countryCodeParameter) + "=" + parameterValue(value);
        }
        std::string value;
        for (size_t i = 0; i < components.size(); ++i)
            value += (i ? ";" : "") + components[i];
        writer.labeledProperty("ADR", parameters, address.label, value);
    }
    for (auto& url : record.urls)
        writer.labeledProperty("URL", "", url.label, cleanURI(url.value));
    if (record.note)
        writer.property("NOTE", "", escapeText(*record.note));
    // vCard 3.0 writes inline base64 with ENCODING=b and the image subtype, such as TYPE=PNG; 4.0
    // writes a data: URI instead.
    if (record.imageData && version3) {
        std::string_view mediaType = mediaTypeOf(*record.imageData);
        std::string type = mediaType.starts_with("image/") ? ";TYPE=" + upper(mediaType.substr(6)) : "";
        writer.property("PHOTO", ";ENCODING=b" + type, base64(*record.imageData));
    } else if (record.imageData)
        writer.property("PHOTO", "", "data:" + std::string(mediaTypeOf(*record.imageData)) + ";base64," + base64(*record.imageData));
    // Only names that, once upper-cased, start with X- and contain only letters, digits and
    // hyphens are written; any other extension field is left out of the card.
    for (auto& [name, value] : record.extensionFields) {
        std::string property = upper(name);
        if (!property.starts_with("X-") || property.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-") != std::string::npos)
            continue;
        writer.property(property, "", escapeText(value));
    }
    writer.property("END", "", "VCARD");
    return writer.take();
}

// The answer is no record only when the first card has no content lines. Properties it does not
// handle are ignored, and a later FN, ORG or NOTE replaces an earlier one.
std::optional<AddressBookRecord> recordFromVCard(std::string_view text)
{
    auto lines = contentLines(text);
    if (lines.empty())
        return std::nullopt;
    AddressBookRecord record;
    for (auto& line : lines) {
        const std::string& name = line.name;
        if (name == "KIND" || name == "X-ADDRESSBOOKSERVER-KIND") {
            // The kind is compared case-insensitively, so KIND:ORG and the older
            // X-ADDRESSBOOKSERVER-KIND:organization both give an organization.
            if (lower(line.value) == "org" || lower(line.value) == "organization")
                record.kind = AddressBookRecordKind::Organization;
        } else if (name == "FN")
            record.formattedName = unescapeText(line.value);
        else if (name == "ORG")
            record.organization = unescapeText(splitUnescaped(line.value, ';').front());
        else if (name == "TEL") {
            // ORG above keeps only its first component, the organization name, and drops any unit
            // names after it.
            std::string value = unescapeText(line.value);
            record.phones.push_back({ labelOf(line, lines), value });
        } else if (name == "EMAIL")
            record.emails.push_back({ labelOf(line, lines), unescapeText(line.value) });
        else if (name == "URL") // a URI has no backslashes; writers that treat it as text escape its commas
            record.urls.push_back({ labelOf(line, lines), unescapeText(line.value) });
        else if (name == "ADR") {
            // Components are split while still escaped, so an escaped ';' inside a street stays in
            // that component; empty components add no key.
            auto components = splitUnescaped(line.value, ';');
            PostalAddress address;
            for (auto& [key, index] : addressComponents) {
                if (index < components.size() && !components[index].empty())
                    address.emplace_back(std::string(key), unescapeText(components[index]));
            }
            // The country code comes back from the parameter value, already decoded by the parser.
            if (auto code = line.parameter(countryCodeParameter))
                address.emplace_back(std::string(AddressKey::CountryCode), *code);
            record.addresses.push_back({ labelOf(line, lines), std::move(address) });
        } else if (name == "NOTE")
            record.note = unescapeText(line.value);
        else if (name == "PHOTO") {
            // A data: URI is decoded only when its header ends in ;base64; otherwise its payload
            // is kept as it is. A PHOTO given by reference is ignored.
            std::string_view value = line.value;
            if (value.starts_with("data:")) {
                size_t comma = value.find(',');
                if (comma != std::string_view::npos) {
                    std::string_view header = value.substr(0, comma);
                    std::string_view payload = value.substr(comma + 1);
                    record.imageData = header.ends_with(";base64") ? fromBase64(payload) : std::string(payload);
                }
            } else if (auto encoding = line.parameter("ENCODING"); encoding && (lower(*encoding) == "b" || lower(*encoding) == "base64"))
                record.imageData = fromBase64(value);
        } else if (name.starts_with("X-") && name != "X-ABLABEL" && line.group.empty())
            record.extensionFields.emplace_back(name, unescapeText(line.value));
    }
    return record;
}

// A non-empty AddressBookDirectory user default wins; otherwise the book uses a contacts folder
// under the user data directory.
std::string AddressBook::defaultDirectory()
{
    if (auto configured = UserDefaults::standard().stringForKey("AddressBookDirectory"); configured && !configured->utf8().empty())
        return std::string(configured->utf8());
    return appendingPathComponent(appendingPathComponent(userDataDirectory(), "zapri"), "contacts");
}

namespace {

// The vCard directory: read when it is opened, written by save() at once.
class VCardAddressBook final : public AddressBook {
public:
    // Construction reads the whole directory synchronously, so the records are available as soon
    // as the book exists.
    explicit VCardAddressBook(std::string directory)
        : m_directory(std::move(directory))
    {
        load();
    }
    AddressBookBackend backend() const override { return AddressBookBackend::VCardDirectory; }
    // Writes the queued changes at once and calls the handler before returning.
    void save(SaveHandler) override;

private:
    std::string identifierForNewRecord() const override
    {
        // The identifier is also the file name: a random UUID plus ".vcf". write() strips the last
        // four characters to get the card's UID.
        GUniquePtr<gchar> uid { g_uuid_string_random() };
        return std::string(uid.get()) + ".vcf";
    }
    void load();
    RefPtr<Error> write();

    std::string m_directory;
};

void VCardAddressBook::load()
{
    std::error_code error;
    std::vector<std::string> names;
    // When the directory is missing or cannot be read, the error_code form leaves the iteration
    // empty, so the book simply starts with no records.
    for (auto& entry : std::filesystem::directory_iterator(m_directory, error)) {
        std::string name = entry.path().filename().string();
        // Only regular, non-hidden files ending in .vcf are read.
        if (name.ends_with(".vcf") && !name.starts_with(".") && entry.is_regular_file(error))
            names.push_back(std::move(name));
    }
    // Sorting by file name gives the records a stable order between runs.
    std::sort(names.begin(), names.end());
    for (auto& name : names) {
        auto text = readFile(appendingPathComponent(m_directory, name));
        if (!text)
            continue;
        auto record = recordFromVCard(*text);
        if (!record)
            continue;
        // The file name, not the card's UID, becomes the identifier, so a later remove unlinks
        // that same file.
        record->identifier = name;
        m_records.push_back(std::move(*record));
    }
}

void VCardAddressBook::save(SaveHandler completion)
{
    RefPtr<Error> error = write();
    bool saved = !error;
    completion(saved, std::move(error));
}

RefPtr<Error> VCardAddressBook::write()
{
    auto failure = [](const std::string& what) -> RefPtr<Error> { return Error::create(errorDomain, -1, what); };
    for (auto& identifier : m_removed) {
        std::string path = appendingPathComponent(m_directory, identifier);
        // A file that is already gone counts as removed. A failure returns at once and leaves
        // m_removed as it is, so a later save tries again and skips files already unlinked.
        if (::unlink(path.c_str()) && errno != ENOENT)
            return failure("could not remove " + identifier + ": " + std::strerror(errno));
        std::erase_if(m_records, [&](auto& record) { return record.identifier == identifier; });
    }
    m_removed.clear();
    // The directory is created only when there is something to write, so saving only removals
    // never creates it.
    if (!m_added.empty() && !createDirectories(m_directory))
        return failure("could not create the directory " + m_directory);
    while (!m_added.empty()) {
        auto& record = m_added.front();
        // For example the identifier "abc.vcf" gives the UID "abc".
        std::string uid = record.identifier.substr(0, record.identifier.size() - 4);
        if (!writeFileAtomically(appendingPathComponent(m_directory, record.identifier), vCardFromRecord(record, uid)))
            return failure("could not write " + record.identifier);
        // A record moves into m_records only after its file is written. On failure it and the
        // records after it stay in m_added for the next save.
        m_records.push_back(std::move(record));
        m_added.erase(m_added.begin());
    }
    return nullptr;
}

} // namespace

// A configured directory bypasses the desktop address book entirely, and the handler runs before
// open returns.
void AddressBook::open(OpenHandler completion)
{
    if (auto configured = UserDefaults::standard().stringForKey("AddressBookDirectory"); configured && !configured->utf8().empty()) {
        completion(createWithDirectory(std::string(configured->utf8())));
        return;
    }
    // When the desktop address book cannot be opened within the time limit, the failure is logged
    // and the vCard book in the default directory is used instead; either way the handler receives
    // a book.
    openEvolutionAddressBook(serviceTimeLimit, [completion = std::move(completion)](std::unique_ptr<AddressBook> book, std::string failure) mutable {
        if (!book) {
            std::string directory = defaultDirectory();
            log("The desktop address book is not available (" + failure + "); using the vCard directory " + directory + ".");
            book = createWithDirectory(std::move(directory));
        }
        completion(std::move(book));
    });
}

std::unique_ptr<AddressBook> AddressBook::createWithDirectory(std::string directory)
{
    return std::make_unique<VCardAddressBook>(std::move(directory));
}

AddressBook::~AddressBook() = default;

// Writes the new identifier into the caller's record and queues a copy. Nothing is stored until
// save(), and the answer is always true.
bool AddressBook::addRecord(AddressBookRecord& record)
{
    record.identifier = identifierForNewRecord();
    m_added.push_back(record);
    return true;
}

bool AddressBook::removeRecord(const AddressBookRecord& record)
{
    // Only records already in m_records can be removed, so a record that was added but not yet
    // saved gives false, as does one already queued for removal.
    bool known = std::any_of(m_records.begin(), m_records.end(), [&](auto& existing) { return existing.identifier == record.identifier; });
    if (!known || std::find(m_removed.begin(), m_removed.end(), record.identifier) != m_removed.end())
        return false;
    m_removed.push_back(record.identifier);
    return true;
}

} // namespace platform
