import { useEffect, useRef, useState } from "react";
import { appendPage, pageWasFull } from "../../model/mailViewer";
import type { MailMessage } from "../../model/records";
import { mailReadError } from "../../shell/failures";
import { mailCalls, type MessageFilters } from "./mailApi";

// The viewer's list of messages: the first page loaded again whenever the filters change (a search
// once the typing pauses), further pages appended. Only the answer to the latest request for a
// first page is shown: a slow answer to an older one is dropped, and so is a further page that
// belongs to a list replaced since it was asked for.

/** How long typing in the search box pauses before the list is asked for. */
export const SEARCH_PAUSE_MS = 250;

export interface MessageList {
  messages: readonly MailMessage[];
  /** The last page was full, so older messages may exist. */
  hasMore: boolean;
  /** No list has arrived yet. */
  firstPending: boolean;
  /** "No se pudo leer el correo (…)" when the latest request failed; "" otherwise. */
  error: string;
  /** Loads the first page for the filters as they are now. */
  reload(): void;
  /** Appends the page after the listed messages. */
  loadMore(): void;
}

export function useMessageList(filters: MessageFilters): MessageList {
  const [messages, setMessages] = useState<readonly MailMessage[]>([]);
  const [hasMore, setHasMore] = useState(false);
  const [firstPending, setFirstPending] = useState(true);
  const [error, setError] = useState("");
  const current = useRef(filters);
  current.current = filters;
  // The filters of the list asked for last, and how many first pages were asked for so far.
  const listed = useRef(filters);
  const asked = useRef(0);
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const reload = () => {
    const request = ++asked.current;
    listed.current = current.current;
    mailCalls.messages(current.current, 0).then(
      (page) => {
        if (!shown.current || request !== asked.current) return;
        setMessages(page);
        setHasMore(pageWasFull(page));
        setFirstPending(false);
        setError("");
      },
      (failure: unknown) => {
        if (!shown.current || request !== asked.current) return;
        setFirstPending(false);
        setError(mailReadError(failure));
      },
    );
  };
  const latestReload = useRef(reload);
  latestReload.current = reload;

  useEffect(() => {
    if (filters.query === "") {
      latestReload.current();
      return;
    }
    const timer = setTimeout(() => latestReload.current(), SEARCH_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [filters.accountId, filters.folder, filters.query]);

  const loadMore = () => {
    const request = asked.current;
    mailCalls.messages(listed.current, messages.length).then(
      (page) => {
        if (!shown.current || request !== asked.current) return;
        setMessages((list) => appendPage(list, page));
        setHasMore(pageWasFull(page));
      },
      (failure: unknown) => {
        if (!shown.current || request !== asked.current) return;
        setError(mailReadError(failure));
      },
    );
  };

  return { messages, hasMore, firstPending, error, reload: () => latestReload.current(), loadMore };
}
