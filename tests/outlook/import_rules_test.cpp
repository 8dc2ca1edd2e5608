// The rules of the calendar import: the address of a store, the owner of each event, the version
// kept, and the answer texts; and the lossy decoding of PowerShell's output.
#include "desktop/outlook/import_rules.hpp"

#include <gtest/gtest.h>

#include "desktop/outlook/powershell.hpp"

namespace quorvel::outlook {
namespace {

// Sets what the cases compare, the id and the address; the other fields keep their defaults.
MailAccount account(std::string id, std::string email) {
  MailAccount a;
  a.id = std::move(id);
  a.email = std::move(email);
  return a;
}

// The attendees are taken by value so that their strings can be moved out. An empty organizer
// stands for an event without one.
MailEvent event_with(std::vector<std::string> attendees, std::string organizer = "") {
  MailEvent e;
  e.uid = "u1";
  for (auto& a : attendees) e.attendees.push_back(Attendee{std::move(a), ""});
  e.organizer = std::move(organizer);
  return e;
}

TEST(OutlookImportRules, TheStoreAddressComesFromItsDisplayName) {
  const struct {
    std::string_view name;
    std::string_view email;
  } cases[] = {
      {"Ana@Example.com", "ana@example.com"},
      {"Ana Gil (Ana@Example.COM)", "ana@example.com"},
      {"Ana Gil <ana@example.com>", "ana@example.com"},
      {"Buzón: \"ana@example.com\".", "ana@example.com"},
      {"ana@example.com, otra@example.com", "ana@example.com"},
      {"Calendario\u00A0(ÁNGEL@Ejemplo.es)", "ángel@ejemplo.es"},  // no-break space separates; Unicode lower-casing
      {"user@localhost then ana@example.com", "ana@example.com"},  // "@" without "." is not an address
      {"Archivo de datos de Outlook", ""},
      {"", ""},
      {"(<>)", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(store_email(c.name), c.email) << c.name;
}

// Letters and digits are meant in the Unicode sense, so `ñ` and the Arabic digit `٣` stop the
// trimming. Marks inside stay, as in `x.y`, and a text made of marks alone becomes empty.
TEST(OutlookImportRules, TrimmingKeepsWhatLiesBetweenTheFirstAndLastLetterOrDigit) {
  const struct {
    std::string_view text;
    std::string_view trimmed;
  } cases[] = {
      {"\"a@b.c\".", "a@b.c"}, {"''", ""}, {"", ""}, {"«ñ»", "ñ"}, {"-٣-", "٣"}, {"x.y", "x.y"}, {"¡Hola!", "Hola"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_to_alphanumeric(c.text), c.trimmed) << c.text;
}

TEST(OutlookImportRules, EachEventGoesToTheAccountThatTakesPart) {
  // The order matters: `a1` is passed as the store's account below, and `b1` stands before `c1`
  // for the row where both take part.
  const std::vector<MailAccount> accounts{account("a1", "Ana@Example.com"), account("b1", "bea@example.com"),
                                          account("c1", "carl@example.com")};
  KnownAddresses known;
  // Two profile addresses and three accounts make four entries, because Ana is in both lists.
  // Spelling must be levelled here, or the two forms of her address would count as different
  // people.
  collect_known_addresses({"Ana@Example.com", "Perfil@Outlook.es"}, accounts, known);
  EXPECT_EQ(known, (KnownAddresses{"ana@example.com", "perfil@outlook.es", "bea@example.com", "carl@example.com"}));

  using Kind = Owner::Kind;
  const struct {
    const char* what;
    MailEvent event;
    Kind kind;
    std::string owner;
    // The address under which the event is counted in the answer; empty for own appointments and
    // for events that stay with the store's account.
    std::string counted;
  } cases[] = {
      {"no participant", event_with({}), Kind::OwnAppointment, "a1", ""},
      {"only strangers", event_with({"x@else.org"}, "y@else.org"), Kind::OwnAppointment, "a1", ""},
      {"the store's account, any case", event_with({"carl@example.com", "ANA@example.com"}), Kind::Store, "a1", ""},
      {"the organizer counts too", event_with({"x@else.org"}, "ana@example.com"), Kind::Store, "a1", ""},
      // The first account of the list wins, not the first participant.
      {"other accounts", event_with({"carl@example.com", "BEA@EXAMPLE.COM"}), Kind::Reassigned, "b1",
       "bea@example.com"},
      {"only profile addresses", event_with({"perfil@outlook.es", "x@else.org"}), Kind::LeftOut, "",
       "perfil@outlook.es"},
  };
  for (const auto& c : cases) {
    // The rows fix an order of precedence: the store's account, then another account, then a
    // profile address without an account. Only when none of them takes part is the event an own
    // appointment. Thus Carl being named first doesn't take the event from Ana.
    const Owner owner = choose_owner(c.event, accounts[0], accounts, known);
    EXPECT_EQ(owner.kind, c.kind) << c.what;
    // A left-out event has no account, so the pointer is tested before its id is read.
    EXPECT_EQ(owner.account ? owner.account->id : "", c.owner) << c.what;
    EXPECT_EQ(owner.counted, c.counted) << c.what;
  }
}

TEST(OutlookImportRules, AStoredVersionWithAHigherSequenceKeepsItsDataButFollowsTheOwner) {
  MailEvent exported;
  exported.uid = "u1";
  exported.subject = "Exportada";
  exported.sequence = 2;
  // A copy, so both versions share the uid and start with sequence 2; the subject tells which one
  // was kept.
  MailEvent stored = exported;
  stored.subject = "Guardada";
  stored.accountId = "a1";

  // `nullopt` means nothing is stored yet, so the export is taken and given the account.
  const auto fresh = version_to_store(exported, std::nullopt, "a1");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->subject, "Exportada");
  EXPECT_EQ(fresh->accountId, "a1");

  stored.sequence = 2;  // equal sequences: the export wins
  EXPECT_EQ(version_to_store(exported, stored, "a1")->subject, "Exportada");

  stored.sequence = 3;
  // The stored version is newer, 3 against 2, and already belongs to `a1`, so no value comes back
  // and there is nothing to write.
  EXPECT_FALSE(version_to_store(exported, stored, "a1"));  // nothing to change
  // Same versions, other owner: the stored data stays and only the account changes, so a result is
  // due this time.
  const auto moved = version_to_store(exported, stored, "b1");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->subject, "Guardada");
  EXPECT_EQ(moved->accountId, "b1");
}

TEST(OutlookImportRules, AnswerTexts) {
  EXPECT_EQ(unmatched_store_reason(""), "No se reconoce el correo de este calendario");
  EXPECT_EQ(unmatched_store_reason("ana@example.com"), "Añade primero la cuenta ana@example.com en la app");

  // The standard output goes first; the error text is used when the output is empty, as in the
  // next line.
  EXPECT_EQ(unreadable_export_text("basura", "ignorado"), "Outlook no devolvió los calendarios (basura)");
  EXPECT_EQ(unreadable_export_text("", "Error: falló"), "Outlook no devolvió los calendarios (Error: falló)");
  EXPECT_EQ(unreadable_export_text("", ""), "Outlook no devolvió los calendarios ()");
  // 300 characters, not bytes, then the ellipsis.
  std::string long_text;
  // `ñ` takes two bytes in UTF-8, so a cut at 300 bytes would leave 150 of them and fail the
  // comparison.
  for (int i = 0; i < 400; ++i) long_text += "ñ";
  std::string cut;
  for (int i = 0; i < 300; ++i) cut += "ñ";
  EXPECT_EQ(unreadable_export_text("", long_text), "Outlook no devolvió los calendarios (" + cut + "…)");
  // Exactly 300 characters are within the limit, so no ellipsis is added.
  EXPECT_EQ(unreadable_export_text(cut, ""), "Outlook no devolvió los calendarios (" + cut + ")");
}

TEST(OutlookOutput, InvalidBytesBecomeOneReplacementEach) {
  // The literal in the second row is split because `\xB1b` would be read as one longer hex escape.
  // `E2 82` is a valid beginning, so it becomes one replacement, whereas `80` can't follow `E0`,
  // so there the three bytes count one by one.
  const struct {
    std::string_view bytes;
    std::string_view text;
  } cases[] = {
      {"plain", "plain"},
      {"a\xC3\xB1" "b", "añb"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"a\xE2\x82z", "a\xEF\xBF\xBDz"},                  // a cut sequence is one replacement
      {"\xE0\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong form: each byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate: each byte
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace quorvel::outlook
