/*
 * Reads a raw message with GMime into a ParsedMessage. Both entry points set up the libraries,
 * wrap their source in a stream and hand it to parse_stream, which takes the headers and, when
 * parts are wanted, walks the MIME tree once with visit. The walk notes the first plain and HTML
 * parts and copies the calendar texts; the body is decoded afterwards from the part chosen. Text
 * goes through as_utf8 or a UTF-8 check on its way into the result.
 */
#include "mail/intake/message_parser.hpp"

#include <gmime/gmime.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace quorvel::mail {
namespace {

// A message file up to this size is read whole before it is parsed; a larger one is read as the
// parser goes, so that it is never in memory whole.
constexpr std::uint64_t kReadWhole = 1024 * 1024;

// Called by both entry points before they touch GMime; call_once makes later calls cheap and lets
// concurrent first calls wait until the set-up is done.
void init_parsers() {
  static std::once_flag once;
  // Both libraries are then safe to use on several threads at once, each with objects of its own.
  std::call_once(once, [] {
    g_mime_init();
    xmlInitParser();
  });
}

// Gives back the one reference a GPtr holds, so GMime objects are released on every return path.
// Pointers that GMime only lends, such as the parts in Walk, must not go into a GPtr.
template <typename T>
struct Unref {
  void operator()(T* p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, Unref<T>>;

// The decoded bytes of a leaf part.
std::optional<std::string> decoded_content(GMimePart* part) {
  GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
  if (wrapper == nullptr) return std::nullopt;
  GPtr<GMimeStream> stream(g_mime_stream_mem_new());
  // Writing the wrapper out undoes the transfer encoding (base64, quoted-printable); the charset
  // stays as it was.
  if (g_mime_data_wrapper_write_to_stream(wrapper, stream.get()) < 0) return std::nullopt;
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
  // The byte array belongs to the stream, so its content is copied before the stream goes.
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// A text part's text in UTF-8: its declared charset when that gives valid UTF-8, else windows-1252.
std::string part_text(GMimePart* part) {
  const auto raw = decoded_content(part);
  if (!raw) return {};
  const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
  // Text declared as UTF-8 or ASCII needs no conversion and goes straight to as_utf8, which also
  // copes with a wrong label: a lone byte 0xE9 under "utf-8" still reads as "é".
  if (charset != nullptr && g_ascii_strcasecmp(charset, "utf-8") != 0 && g_ascii_strcasecmp(charset, "us-ascii") != 0) {
    gsize written = 0;
    char* converted = g_convert(raw->data(), static_cast<gssize>(raw->size()), "UTF-8", charset, nullptr, &written, nullptr);
    // g_convert gives null for a charset it does not know or for bytes that do not fit it; the raw
    // bytes then take the as_utf8 path below.
    if (converted != nullptr) {
      std::string out(converted, written);
      g_free(converted);
      if (g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr)) return out;
    }
  }
  return as_utf8(*raw);
}

// Only an explicit "attachment" counts; a part with no disposition, or an inline one, can still
// become the body.
bool is_attachment(GMimeObject* object) {
  const char* disposition = g_mime_object_get_disposition(object);
  return disposition != nullptr && g_ascii_strcasecmp(disposition, "attachment") == 0;
}

// What visit gathers in one walk. The two part pointers are borrowed from the message and hold
// only while it lives; the calendar texts are copies.
struct Walk {
  GMimePart* plain = nullptr;
  GMimePart* html = nullptr;
  std::vector<std::string> calendars;
};

// Expects a leaf part, which visit has checked, because of the GMIME_PART cast. The file name
// serves calendars sent under another type, such as application/octet-stream.
bool is_calendar_part(GMimeObject* object) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  if (type != nullptr && g_mime_content_type_is_type(type, "text", "calendar")) return true;
  const char* name = g_mime_part_get_filename(GMIME_PART(object));
  if (name == nullptr) return false;
  const std::size_t n = std::strlen(name);
  // The length test keeps the pointer inside the name: "invite.ICS" has 10 characters, so the
  // comparison starts at index 6 and ignores case.
  return n >= 4 && g_ascii_strcasecmp(name + n - 4, ".ics") == 0;
}

void visit(GMimeObject*, GMimeObject* object, gpointer data) {
  auto* walk = static_cast<Walk*>(data);
  // Multiparts are passed over here; the walk calls back for their children on its own.
  if (!GMIME_IS_PART(object)) return;
  GMimePart* part = GMIME_PART(object);
  // Comes before the attachment test, so an attached .ics file is still read. A calendar part
  // never becomes the body, even when its text is not valid UTF-8 and is dropped.
  if (is_calendar_part(object)) {
    if (auto text = decoded_content(part); text && g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) {
      walk->calendars.push_back(std::move(*text));
    }
    return;
  }
  if (is_attachment(object)) return;
  GMimeContentType* type = g_mime_object_get_content_type(object);
  if (type == nullptr) return;
  // The first part of each kind stays; later ones, such as a footer added as a further text part,
  // do not replace it.
  if (walk->plain == nullptr && g_mime_content_type_is_type(type, "text", "plain")) walk->plain = part;
  if (walk->html == nullptr && g_mime_content_type_is_type(type, "text", "html")) walk->html = part;
}

// Goes through siblings in the loop and children by recursion, which gives document order.
// Checking the last character before adding a line break keeps neighbouring blocks from leaving
// empty lines: "<p>a</p><p>b</p>" gives "a\nb\n".
void collect_text(xmlNode* node, std::string& out) {
  for (xmlNode* n = node; n != nullptr; n = n->next) {
    if (n->type == XML_TEXT_NODE && n->content != nullptr) {
      out += reinterpret_cast<const char*>(n->content);
    } else if (n->type == XML_ELEMENT_NODE) {
      const char* name = reinterpret_cast<const char*>(n->name);
      // `continue` skips the whole subtree, so a page's title, which sits in the head, stays out
      // of the text as well.
      if (g_ascii_strcasecmp(name, "script") == 0 || g_ascii_strcasecmp(name, "style") == 0 ||
          g_ascii_strcasecmp(name, "head") == 0) {
        continue;
      }
      const bool block = g_ascii_strcasecmp(name, "p") == 0 || g_ascii_strcasecmp(name, "div") == 0 ||
                         g_ascii_strcasecmp(name, "br") == 0 || g_ascii_strcasecmp(name, "tr") == 0 ||
                         g_ascii_strcasecmp(name, "li") == 0 || (name[0] == 'h' && name[1] >= '1' && name[1] <= '6');
      if (block && !out.empty() && out.back() != '\n') out += '\n';
      collect_text(n->children, out);
      if (block && !out.empty() && out.back() != '\n') out += '\n';
    }
  }
}

}  // namespace

std::string as_utf8(std::string_view bytes) {
  if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return std::string(bytes);
  // The five bytes windows-1252 leaves undefined would fail the whole conversion: they read as "?".
  std::string defined(bytes);
  // Each replacement is byte for byte, so the length stays the same and the other characters still
  // convert.
  for (char& c : defined) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) c = '?';
  }
  gsize written = 0;
  char* converted = g_convert(defined.data(), static_cast<gssize>(defined.size()), "UTF-8", "WINDOWS-1252", nullptr,
                              &written, nullptr);
  std::string out = converted != nullptr ? std::string(converted, written) : std::string();
  g_free(converted);
  if (converted == nullptr || !g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr)) {
    // No windows-1252 at hand: keep the ASCII bytes only.
    out.clear();
    // One "?" stands for each byte from 0x80 up, so the result is plain ASCII.
    for (unsigned char c : bytes) out += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return out;
}

std::string html_to_text(std::string_view html) {
  // The encoding is given outright because part_text has already converted the text; a charset
  // named in the page's own meta tag no longer applies.
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                  HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER);
  if (doc == nullptr) return {};
  std::string out;
  // An empty document has no root; collect_text then adds nothing. The text is copied out before
  // the tree is freed.
  collect_text(xmlDocGetRootElement(doc), out);
  xmlFreeDoc(doc);
  return as_utf8(out);
}

namespace {

std::optional<ParsedMessage> parse_stream(GMimeStream* stream, bool with_parts) {
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
  GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
  if (!message) return std::nullopt;

  ParsedMessage out;
  if (const char* id = g_mime_message_get_message_id(message.get())) out.message_id = as_utf8(id);
  if (const char* subject = g_mime_message_get_subject(message.get())) out.subject = as_utf8(subject);
  if (InternetAddressList* from = g_mime_message_get_from(message.get()); from != nullptr) {
    InternetAddress* first = internet_address_list_length(from) > 0 ? internet_address_list_get_address(from, 0) : nullptr;
    // A group address has no mailbox of its own, so its first member stands for the sender: "Team:
    // Ana, Luis;" gives Ana. An empty group leaves name and address empty.
    if (first != nullptr && INTERNET_ADDRESS_IS_GROUP(first)) {
      InternetAddressList* members = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(first));
      first = members != nullptr && internet_address_list_length(members) > 0 ? internet_address_list_get_address(members, 0)
                                                                              : nullptr;
    }
    if (first != nullptr && INTERNET_ADDRESS_IS_MAILBOX(first)) {
      if (const char* name = internet_address_get_name(first)) out.from_name = as_utf8(name);
      if (const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(first))) out.from_email = as_utf8(addr);
    }
  }
  // The header's UTC offset is taken into account: 10:00 +0200 becomes the instant 08:00 UTC. The
  // local time is worked out later by the caller.
  if (GDateTime* date = g_mime_message_get_date(message.get())) out.date = g_date_time_to_unix(date);
  // For a message fetched without its body, the headers are all there is to take; body and
  // calendars stay empty.
  if (!with_parts) return out;

  Walk walk;
  g_mime_message_foreach(message.get(), visit, &walk);
  // Plain text wins wherever it stands in the message. This must run while `message` is alive,
  // since the walk only borrowed the parts.
  if (walk.plain != nullptr) {
    out.body = part_text(walk.plain);
  } else if (walk.html != nullptr) {
    out.body = html_to_text(part_text(walk.html));
  }
  out.calendars = std::move(walk.calendars);
  return out;
}

}  // namespace

std::optional<ParsedMessage> parse_message(std::string_view bytes, bool with_parts) {
  if (bytes.empty()) return std::nullopt;
  init_parsers();
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  return parse_stream(stream.get(), with_parts);
}

std::optional<ParsedMessage> parse_message_file(const std::filesystem::path& file, bool with_parts) {
  init_parsers();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  // An empty file counts as no message, as empty input does in parse_message.
  if (::fstat(fd, &info) != 0 || info.st_size <= 0) {
    ::close(fd);
    return std::nullopt;
  }
  // A file of exactly 1 MiB is still read whole; one byte more and it is streamed.
  if (static_cast<std::uint64_t>(info.st_size) > kReadWhole) {
    // Read from the file as the parser goes; the stream closes the descriptor.
    GPtr<GMimeStream> stream(g_mime_stream_fs_new(fd));
    return parse_stream(stream.get(), with_parts);
  }
  // A small message in one read, the stream taking the bytes as they are.
  GByteArray* bytes = g_byte_array_sized_new(static_cast<guint>(info.st_size));
  g_byte_array_set_size(bytes, static_cast<guint>(info.st_size));
  std::size_t at = 0;
  // read may return less than asked, so it repeats until the size is reached; an interrupted call
  // is tried again, and 0 means that the file ended early.
  while (at < bytes->len) {
    const ssize_t n = ::read(fd, bytes->data + at, bytes->len - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Cuts off the part of the buffer that was never filled, in case the file became shorter after
  // fstat; otherwise the parser would see uninitialised bytes.
  g_byte_array_set_size(bytes, static_cast<guint>(at));
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(bytes));
  return parse_stream(stream.get(), with_parts);
}

}  // namespace quorvel::mail
