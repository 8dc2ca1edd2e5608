// The two Outlook scripts byte for byte, their command lines, and the quoting of the export folder.
#include "desktop/outlook/scripts.hpp"

#include <gtest/gtest.h>

namespace quorvel::outlook {
namespace {

// The text begins with a line break, which is part of the script. It ends right after the opening
// quote of a PowerShell string, where the folder goes, and the tail starts with the closing quote.
// In all three literals the text must not contain a parenthesis directly followed by a double
// quote, which would end them early.
constexpr std::string_view kCalendarsScriptHead = R"(
$ErrorActionPreference = 'Stop'
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
try { $ol = New-Object -ComObject Outlook.Application } catch { 'NO_OUTLOOK'; exit }
$ns = $ol.GetNamespace('MAPI')
$accs = New-Object System.Collections.ArrayList
foreach ($a in $ns.Accounts) { try { [void]$accs.Add([string]$a.SmtpAddress) } catch {} }
$out = New-Object System.Collections.ArrayList
$i = 0
foreach ($st in $ns.Stores) {
  try {
    $cal = $st.GetDefaultFolder(9)
    if ($cal.Items.Count -gt 0) {
      $i++
      $path = Join-Path ')";

// `$i` counts stores that have items, so the files are named `calendario-1.ics`,
// `calendario-2.ics` and so on. A store that throws is passed over by the empty `catch` and the
// others go on. `@(...)` keeps both fields JSON arrays even with one element or none.
constexpr std::string_view kCalendarsScriptTail = R"(' ('calendario-' + $i + '.ics')
      $exp = $cal.GetCalendarExporter()
      $exp.CalendarDetail = 2
      $exp.IncludeWholeCalendar = $true
      $exp.IncludeAttachments = $false
      $exp.IncludePrivateDetails = $true
      $exp.RestrictToWorkingHours = $false
      $exp.SaveAsICal($path)
      [void]$out.Add([PSCustomObject]@{ store = [string]$st.DisplayName; path = $path })
    }
  } catch {}
}
ConvertTo-Json -InputObject ([PSCustomObject]@{ accounts = @($accs); calendars = @($out) }) -Compress -Depth 4
)";

// The start time in the id tells the repeats of a series apart, as in `g1|202405101000` and
// `g1|202405171000`. Outlook needs the sort by start before `IncludeRecurrences`. The link is the
// first address that fits a meeting pattern, else the first that fits no excluded one, else empty.
// A single meeting is wrapped in brackets by hand so that the output is a list, and a failure
// outside the inner `try` prints an empty one.
constexpr std::string_view kMeetingsScript = R"(
$ErrorActionPreference='Stop'
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$OutputEncoding = [System.Text.Encoding]::UTF8
try {
  $ol = New-Object -ComObject Outlook.Application
  $ns = $ol.GetNamespace('MAPI')
  $items = $ns.GetDefaultFolder(9).Items
  $items.Sort('[Start]')
  $items.IncludeRecurrences = $true
  $startWin = (Get-Date).AddMinutes(-5)
  $endWin = (Get-Date).AddDays(21)
  $filter = "[Start] >= '" + $startWin.ToString('g') + "' AND [Start] <= '" + $endWin.ToString('g') + "'"
  $urlPattern = 'https?://[^\s>)\]"]+'
  $meetingPatterns = @('meetup-join', 'teams\.live\.com', 'zoom\.us/j/', 'meet\.google\.com', 'webex\.com', 'whereby\.com')
  $excludedPatterns = @('aka\.ms', 'privacy', 'support\.microsoft', 'learn\.microsoft', 'microsoft\.com/en', 'go\.microsoft', 'office\.com', '/legal')
  $inv = [System.Globalization.CultureInfo]::InvariantCulture
  $list = New-Object System.Collections.ArrayList
  foreach ($it in $items.Restrict($filter)) {
    try {
      if (@(0, 1, 3) -notcontains [int]$it.ResponseStatus) { continue }
      $gid = [string]$it.GlobalAppointmentID
      $txt = [string]$it.Body + ' ' + [string]$it.Location
      $urls = @([regex]::Matches($txt, $urlPattern) | ForEach-Object { $_.Value })
      $link = ''
      foreach ($u in $urls) { $l = $u.ToLower(); if (@($meetingPatterns | Where-Object { $l -match $_ }).Count -gt 0) { $link = $u; break } }
      if ($link -eq '') { foreach ($u in $urls) { $l = $u.ToLower(); if (@($excludedPatterns | Where-Object { $l -match $_ }).Count -eq 0) { $link = $u; break } } }
      [void]$list.Add([PSCustomObject]@{ id = $gid + '|' + $it.Start.ToString('yyyyMMddHHmm', $inv); subject = [string]$it.Subject; start = $it.Start.ToString('yyyy-MM-ddTHH:mm', $inv); location = [string]$it.Location; link = $link })
    } catch {}
  }
  if ($list.Count -eq 0) { '[]' } elseif ($list.Count -eq 1) { '[' + (ConvertTo-Json -InputObject $list[0] -Compress) + ']' } else { ConvertTo-Json -InputObject $list -Compress }
} catch { '[]' }
)";

TEST(OutlookScripts, TheCalendarExportIsExactlyItsLinesWithTheFolderQuoted) {
  const std::string folder = "/home/ana/.local/share/com.halvik.quorvel/outlook-export";
  // Compared as one whole text, so any edit to the script in the program has to be repeated in the
  // constants above.
  EXPECT_EQ(calendars_script(folder),
            std::string(kCalendarsScriptHead) + folder + std::string(kCalendarsScriptTail));
  // Undoubled, the quote in `O'Brien` would end the PowerShell string after the `O` and the rest
  // of the path would be read as code.
  EXPECT_EQ(calendars_script("/d/O'Brien"),
            std::string(kCalendarsScriptHead) + "/d/O''Brien" + std::string(kCalendarsScriptTail));

  const auto command = calendars_command(folder);
  // Fatal, since the lines below take the last element apart from the others.
  ASSERT_EQ(command.size(), 5u);
  // No `-WindowStyle Hidden` here, unlike the command for the meetings.
  EXPECT_EQ(std::vector<std::string>(command.begin(), command.end() - 1),
            (std::vector<std::string>{"powershell", "-NoProfile", "-NonInteractive", "-Command"}));
  EXPECT_EQ(command.back(), calendars_script(folder));
}

TEST(OutlookScripts, TheMeetingExportIsExactlyItsLinesAndRunsHidden) {
  EXPECT_EQ(meetings_script(), kMeetingsScript);
  // The script travels as a single argument after `-Command`, line breaks included.
  EXPECT_EQ(meetings_command(), (std::vector<std::string>{"powershell", "-NoProfile", "-NonInteractive", "-WindowStyle",
                                                          "Hidden", "-Command", std::string(kMeetingsScript)}));
}

// PowerShell also accepts the typographic quotes U+2018 to U+201B as single quotes, so one of them
// in a folder name could close the string just like a plain one. Each is doubled with itself, not
// with the plain quote.
TEST(OutlookScripts, EveryCharacterPowerShellTakesForASingleQuoteIsDoubled) {
  // The input is taken as a raw name, so a pair already in it is doubled again: `a'b''c` has one
  // quote and then two, and comes out with two and then four.
  const struct {
    std::string_view text;
    std::string_view quoted;
  } cases[] = {
      {"", ""},
      {"/plain/path", "/plain/path"},
      {"'", "''"},
      {"a'b''c", "a''b''''c"},
      {"\u2018x\u2019", "\u2018\u2018x\u2019\u2019"},
      {"\u201A\u201B", "\u201A\u201A\u201B\u201B"},
      // Neighbours of the quotes and other apostrophe-like characters stay as they are.
      {"\u201C\u201D\u2017\u02BC`\"", "\u201C\u201D\u2017\u02BC`\""},
      {"/Año/d'Ana \u2019s", "/Año/d''Ana \u2019\u2019s"},
  };
  for (const auto& c : cases) EXPECT_EQ(double_single_quotes(c.text), c.quoted) << c.text;
}

}  // namespace
}  // namespace quorvel::outlook
