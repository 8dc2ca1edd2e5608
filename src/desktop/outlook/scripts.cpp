/*
 * Builds the PowerShell scripts that drive Outlook through COM, and the argument lists that run
 * them. Each script travels whole as the argument after -Command, so no script file is needed.
 * Both switch the console output to UTF-8 before printing, and answer on standard output with
 * compact JSON or a fixed short text. The folder of the calendar export is the only value inserted
 * from outside, and it passes through double_single_quotes first.
 */
#include "desktop/outlook/scripts.hpp"

#include <array>
#include <initializer_list>

namespace quorvel::outlook {

namespace {

// One line break before the first line and one after every line.
std::string script_of(std::initializer_list<std::string_view> lines) {
  std::string text = "\n";
  for (std::string_view line : lines) text.append(line).push_back('\n');
  return text;
}

}  // namespace

// The link is the first URL in body plus location that matches a meeting pattern, else the first
// that matches no excluded pattern, else empty. The start is appended to the id because
// occurrences of a series share their GlobalAppointmentID; one starting at 09:30 has an id ending
// in 0930. An item that fails is skipped by the inner catch, while any other failure prints an
// empty array.
std::string meetings_script() {
  // Outlook expands recurrences correctly only when the items are sorted by start before
  // IncludeRecurrences is set, so those lines must keep their order. The window opens five minutes
  // in the past, which keeps a meeting that has just begun. A single meeting gets its brackets by
  // hand so that the answer is an array for any count.
  return script_of({
      "$ErrorActionPreference='Stop'",
      "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8",
      "$OutputEncoding = [System.Text.Encoding]::UTF8",
      "try {",
      "  $ol = New-Object -ComObject Outlook.Application",
      "  $ns = $ol.GetNamespace('MAPI')",
      "  $items = $ns.GetDefaultFolder(9).Items",
      "  $items.Sort('[Start]')",
      "  $items.IncludeRecurrences = $true",
      "  $startWin = (Get-Date).AddMinutes(-5)",
      "  $endWin = (Get-Date).AddDays(21)",
      "  $filter = \"[Start] >= '\" + $startWin.ToString('g') + \"' AND [Start] <= '\" + $endWin.ToString('g') + \"'\"",
      "  $urlPattern = 'https?://[^\\s>)\\]\"]+'",
      "  $meetingPatterns = @('meetup-join', 'teams\\.live\\.com', 'zoom\\.us/j/', 'meet\\.google\\.com', "
      "'webex\\.com', 'whereby\\.com')",
      "  $excludedPatterns = @('aka\\.ms', 'privacy', 'support\\.microsoft', 'learn\\.microsoft', "
      "'microsoft\\.com/en', 'go\\.microsoft', 'office\\.com', '/legal')",
      "  $inv = [System.Globalization.CultureInfo]::InvariantCulture",
      "  $list = New-Object System.Collections.ArrayList",
      "  foreach ($it in $items.Restrict($filter)) {",
      "    try {",
      "      if (@(0, 1, 3) -notcontains [int]$it.ResponseStatus) { continue }",
      "      $gid = [string]$it.GlobalAppointmentID",
      "      $txt = [string]$it.Body + ' ' + [string]$it.Location",
      "      $urls = @([regex]::Matches($txt, $urlPattern) | ForEach-Object { $_.Value })",
      "      $link = ''",
      "      foreach ($u in $urls) { $l = $u.ToLower(); "
      "if (@($meetingPatterns | Where-Object { $l -match $_ }).Count -gt 0) { $link = $u; break } }",
      "      if ($link -eq '') { foreach ($u in $urls) { $l = $u.ToLower(); "
      "if (@($excludedPatterns | Where-Object { $l -match $_ }).Count -eq 0) { $link = $u; break } } }",
      "      [void]$list.Add([PSCustomObject]@{ id = $gid + '|' + $it.Start.ToString('yyyyMMddHHmm', $inv); "
      "subject = [string]$it.Subject; start = $it.Start.ToString('yyyy-MM-ddTHH:mm', $inv); "
      "location = [string]$it.Location; link = $link })",
      "    } catch {}",
      "  }",
      "  if ($list.Count -eq 0) { '[]' } elseif ($list.Count -eq 1) { "
      "'[' + (ConvertTo-Json -InputObject $list[0] -Compress) + ']' } else { ConvertTo-Json -InputObject $list -Compress }",
      "} catch { '[]' }",
  });
}

// Without -NoProfile the user's profile scripts could print into the JSON; -NonInteractive keeps a
// prompt from waiting for an answer nobody can give.
std::vector<std::string> meetings_command() {
  return {"powershell", "-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", meetings_script()};
}

// A folder named D'Ana becomes D''Ana, which PowerShell reads back as D'Ana within the quotes.
std::string double_single_quotes(std::string_view text) {
  // ' and the four typographic single quotes U+2018 to U+201B.
  static constexpr std::array<std::string_view, 4> kTypographic{"\u2018", "\u2019", "\u201A", "\u201B"};
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '\'') {
      out += "''";
      ++at;
      continue;
    }
    bool doubled = false;
    for (std::string_view quote : kTypographic) {
      // Compares the whole three-byte sequence; near the end of the text the shorter piece simply
      // does not match. Other multi-byte characters are copied byte by byte and come out
      // unchanged.
      if (text.substr(at, quote.size()) == quote) {
        out.append(quote).append(quote);
        at += quote.size();
        doubled = true;
        break;
      }
    }
    if (!doubled) out += text[at++];
  }
  return out;
}

// The number in the file name rises before the export is tried, and a store is listed only after
// its file is saved. If the second of three stores fails, the answer lists calendario-1 and
// calendario-3, so callers must use the printed paths and not count files.
std::string calendars_script(std::string_view folder) {
  // Kept in a named string because script_of receives views, which need the text alive until the
  // script is joined.
  const std::string path_line =
      "      $path = Join-Path '" + double_single_quotes(folder) + "' ('calendario-' + $i + '.ics')";
  // The Stop preference turns errors into exceptions that the catch blocks can take. The exit
  // after the marker keeps JSON from following it, and @( ) keeps both lists arrays even with one
  // element or none.
  return script_of({
      "$ErrorActionPreference = 'Stop'",
      "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8",
      "try { $ol = New-Object -ComObject Outlook.Application } catch { 'NO_OUTLOOK'; exit }",
      "$ns = $ol.GetNamespace('MAPI')",
      "$accs = New-Object System.Collections.ArrayList",
      "foreach ($a in $ns.Accounts) { try { [void]$accs.Add([string]$a.SmtpAddress) } catch {} }",
      "$out = New-Object System.Collections.ArrayList",
      "$i = 0",
      "foreach ($st in $ns.Stores) {",
      "  try {",
      "    $cal = $st.GetDefaultFolder(9)",
      "    if ($cal.Items.Count -gt 0) {",
      "      $i++",
      path_line,
      "      $exp = $cal.GetCalendarExporter()",
      "      $exp.CalendarDetail = 2",
      "      $exp.IncludeWholeCalendar = $true",
      "      $exp.IncludeAttachments = $false",
      "      $exp.IncludePrivateDetails = $true",
      "      $exp.RestrictToWorkingHours = $false",
      "      $exp.SaveAsICal($path)",
      "      [void]$out.Add([PSCustomObject]@{ store = [string]$st.DisplayName; path = $path })",
      "    }",
      "  } catch {}",
      "}",
      "ConvertTo-Json -InputObject ([PSCustomObject]@{ accounts = @($accs); calendars = @($out) }) -Compress -Depth 4",
  });
}

std::vector<std::string> calendars_command(std::string_view folder) {
  return {"powershell", "-NoProfile", "-NonInteractive", "-Command", calendars_script(folder)};
}

}  // namespace quorvel::outlook
