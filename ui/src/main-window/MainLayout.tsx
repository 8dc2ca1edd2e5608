import { useCallback, useEffect, useMemo, useReducer, useState } from "react";
import { CategoriesContext, MeetingDoneContext } from "../components/contexts";
import {
  CALENDAR_VIEW_KEY,
  dayItems,
  dayProgress,
  monthDays,
  notificationItems,
  overdueItems,
  pendingCounts,
  stepDay,
  viewTitles,
  weekDays,
  storedCalendarView,
  weekdayLabels,
  type CalendarView,
} from "../model/calendar";
import { ALL_CATEGORIES } from "../model/dayRules";
import { toDay } from "../model/days";
import { newMeeting, newTask, taskFromMail } from "../model/items";
import {
  allItems,
  changeProgress,
  deleteItem,
  hasTitle,
  moveItemToDay,
  saveItem,
  setSettings,
  toggleItemDone,
} from "../model/liveData";
import type { Category, TaskItem } from "../model/records";
import { parseTask } from "../model/taskRecord";
import { invokeForEffect } from "../shell/host";
import { readLocal, writeLocal } from "../shell/localValue";
import { ensureNotificationPermission } from "../shell/notifications";
import { openUrl } from "../shell/opener";
import { useEvent } from "../shell/useEvent";
import { useLiveData, useLiveStore } from "../shell/useLiveData";
import { useToday } from "../shell/useToday";
import { CalendarToolbar } from "./CalendarToolbar";
import { DayView } from "./calendar/DayView";
import { useDragState } from "./calendar/dragState";
import { MonthView } from "./calendar/MonthView";
import { WeekView } from "./calendar/WeekView";
import { CloudAccountPanel } from "./cloud/CloudAccountPanel";
import type { CloudSession } from "./cloud/useCloudSession";
import { DetailSheet } from "./detail/DetailSheet";
import { closeEditor, closedEditor, openEditor as openEditorOn, requestEdit, savedElsewhere, type EditorSlot } from "./editor/editorSlot";
import { TaskEditor } from "./editor/TaskEditor";
import { MailAccountsPanel } from "./mail/MailAccountsPanel";
import { MailViewer } from "./mail/MailViewer";
import { SettingsSheet } from "./settings/SettingsSheet";
import { nextSheets, noSheets, sheetNames } from "./sheets";
import { Sidebar } from "./Sidebar";
import { TopBar } from "./TopBar";
import "../styles/buttons.css";
import "../styles/main-window.css";

const NO_CATEGORIES: readonly Category[] = [];
const NO_DAYS: readonly string[] = [];

/** The signed-in main window: sidebar, top bar, calendar toolbar and the task panel with its view. */
export function MainLayout({ session }: { session: CloudSession }) {
  const store = useLiveStore();
  const tasks = useLiveData((state) => state.tasks);
  const meetingItems = useLiveData((state) => state.meetingItems);
  const settings = useLiveData((state) => state.settings);
  const outlookDone = useLiveData((state) => state.outlookDone);
  const mailAccounts = useLiveData((state) => state.mailAccounts);
  const today = useToday();
  const [selectedDate, setSelectedDate] = useState(today);
  const [view, setView] = useState<CalendarView>(() => storedCalendarView(readLocal(CALENDAR_VIEW_KEY)));
  useEffect(() => writeLocal(CALENDAR_VIEW_KEY, view), [view]);
  const [activeCategory, setActiveCategory] = useState(ALL_CATEGORIES);
  const [notificationsOpen, setNotificationsOpen] = useState(false);
  const [sheets, moveSheets] = useReducer(nextSheets, noSheets);
  const [editor, setEditor] = useState<EditorSlot>(closedEditor);
  const drag = useDragState((id, day) => store.update(moveItemToDay(id, day)));

  // Without meetings of the back end the items are the tasks' very list, so what is worked out once
  // per list (the table of its days, the range lanes) serves both.
  const items = useMemo(() => (meetingItems.length === 0 ? tasks : [...tasks, ...meetingItems]), [tasks, meetingItems]);
  const marks = useMemo(() => new Set(outlookDone), [outlookDone]);
  const categories = Array.isArray(settings.categories) ? settings.categories : NO_CATEGORIES;
  const overdue = useMemo(() => overdueItems(items, today), [items, today]);
  const progress = useMemo(() => dayProgress(tasks, selectedDate), [tasks, selectedDate]);
  const pending = useMemo(() => pendingCounts(tasks, today), [tasks, today]);
  const notifications = useMemo(() => notificationItems(items, today, marks), [items, today, marks]);
  const titles = viewTitles(view, selectedDate);
  // The calendar's inputs stay the same values while nothing they show changes (a new status of the
  // cloud session, for one), so its memoised views are not drawn again. Only the shown view's days
  // are worked out.
  const weekShown = useMemo(() => (view === "week" ? weekDays(selectedDate) : NO_DAYS), [view, selectedDate]);
  const monthShown = useMemo(() => (view === "month" ? monthDays(selectedDate) : NO_DAYS), [view, selectedDate]);
  const labels = useMemo(() => weekdayLabels(), []);
  const daysItems = useMemo(
    () => (view === "day" ? dayItems(items, selectedDate, activeCategory, today) : []),
    [view, items, selectedDate, activeCategory, today],
  );

  const toggle = useCallback((id: string, day: string) => store.update(toggleItemDone(id, day)), [store]);
  const openDetail = useCallback((item: TaskItem, day: string) => moveSheets({ type: "open-detail", item, day }), []);
  const openEditor = useCallback((item: TaskItem) => setEditor((slot) => openEditorOn(slot, item)), []);
  const createOn = useCallback((day: string) => openEditor(newTask(toDay(day))), [openEditor]);
  const findItem = (id: string) => allItems(store.getState()).find((candidate) => candidate.id === id);
  const closeDetail = () => moveSheets({ type: "close-detail" });
  const closeMail = () => moveSheets({ type: "close-mail" });
  const openOnSelectedDay = useCallback((item: TaskItem) => openDetail(item, selectedDate), [openDetail, selectedDate]);
  const createOnSelectedDay = useCallback(() => createOn(selectedDate), [createOn, selectedDate]);
  const openDay = useCallback((day: string) => {
    setSelectedDate(day);
    setView("day");
  }, []);

  // The bars' handlers stay the same functions, so a change that leaves a bar as it is (a switch of
  // view for the sidebar, a drag for the bars) does not draw it again.
  const toggleNotifications = useCallback(() => {
    setNotificationsOpen((open) => !open);
    void ensureNotificationPermission();
  }, []);
  const closeNotifications = useCallback(() => setNotificationsOpen(false), []);
  const openNotification = useCallback(
    (item: TaskItem, day: string) => {
      setNotificationsOpen(false);
      openDetail(item, day);
    },
    [openDetail],
  );
  const toggleTheme = useCallback(() => {
    const current = store.getState().settings;
    store.update(setSettings({ ...current, darkMode: current.darkMode !== true }));
  }, [store]);
  const openSettings = useCallback(() => moveSheets({ type: "open-settings" }), []);
  const openMail = useCallback(() => moveSheets({ type: "open-mail" }), []);
  const showPrevious = useCallback(() => setSelectedDate((day) => stepDay(view, day, -1)), [view]);
  const showNext = useCallback(() => setSelectedDate((day) => stepDay(view, day, 1)), [view]);
  const showToday = useCallback(() => setSelectedDate(today), [today]);
  const showWidget = useCallback(() => invokeForEffect("show_widget", {}), []);
  const newMeetingOnSelectedDay = useCallback(() => openEditor(newMeeting(toDay(selectedDate))), [openEditor, selectedDate]);
  const newTaskOnSelectedDay = useCallback(() => openEditor(newTask(toDay(selectedDate))), [openEditor, selectedDate]);

  // The detail window asks for the editor on an item; the latest items are looked up when it arrives.
  useEvent("open-edit", ({ payload }) => {
    if (typeof payload?.id === "string") setEditor((slot) => requestEdit(slot, findItem(payload.id)));
  });
  // The quick-add window saved an item (the live data stores it): an editor open on it follows.
  useEvent("quickadd:create", ({ payload }) => {
    const item = parseTask(payload);
    if (item) setEditor((slot) => savedElsewhere(slot, item));
  });

  return (
    <CategoriesContext.Provider value={categories}>
      <MeetingDoneContext.Provider value={marks}>
        <main className="shell" data-sheets={sheetNames(sheets, editor)}>
          <Sidebar
            categories={categories}
            activeCategory={activeCategory}
            onCategory={setActiveCategory}
            pending={pending}
            progress={progress}
            overdueCount={overdue.length}
          />
          <div className="content">
            <TopBar
              eyebrow={titles.eyebrow}
              title={titles.title}
              today={today}
              notifications={notifications}
              notificationsOpen={notificationsOpen}
              onToggleNotifications={toggleNotifications}
              onCloseNotifications={closeNotifications}
              onOpenNotification={openNotification}
              darkMode={settings.darkMode === true}
              onToggleTheme={toggleTheme}
              cloudStatus={session.status}
              onOpenSettings={openSettings}
              onOpenMail={openMail}
            />
            <CalendarToolbar
              view={view}
              onView={setView}
              onPrevious={showPrevious}
              onNext={showNext}
              onToday={showToday}
              onShowWidget={showWidget}
              onNewMeeting={newMeetingOnSelectedDay}
              onNewTask={newTaskOnSelectedDay}
            />
            <section className="task-panel">
              {view === "day" && (
                <DayView
                  tasks={daysItems}
                  selectedDate={selectedDate}
                  today={today}
                  activeCategory={activeCategory}
                  onToggle={toggle}
                  onOpen={openOnSelectedDay}
                  onCreate={createOnSelectedDay}
                />
              )}
              {view === "week" && (
                <WeekView
                  days={weekShown}
                  tasks={items}
                  today={today}
                  activeCategory={activeCategory}
                  drag={drag}
                  onToggle={toggle}
                  onOpen={openDetail}
                  onCreate={createOn}
                  onOpenDay={openDay}
                />
              )}
              {view === "month" && (
                <MonthView
                  days={monthShown}
                  weekdayLabels={labels}
                  tasks={items}
                  today={today}
                  activeCategory={activeCategory}
                  selectedDate={selectedDate}
                  drag={drag}
                  onOpen={openDetail}
                  onCreate={createOn}
                  onOpenDay={openDay}
                />
              )}
            </section>
          </div>
          {sheets.detailTarget && (
            <DetailSheet
              task={sheets.detailTarget.item}
              date={toDay(sheets.detailTarget.day)}
              onClose={closeDetail}
              onEdit={(item) => {
                closeDetail();
                openEditor(item);
              }}
              onToggle={(id, day) => {
                store.update(toggleItemDone(id, day));
                closeDetail();
              }}
              onDelete={(id) => {
                store.update(deleteItem(id));
                closeDetail();
              }}
              onOpenLink={openUrl}
              onProgress={(id, value) => {
                store.update(changeProgress(id, value));
                moveSheets({ type: "detail-progress", value });
              }}
              onOpenMail={(mail) => moveSheets({ type: "detail-to-mail", mail })}
            />
          )}
          {sheets.mailSheet.open && (
            <MailViewer
              categories={categories}
              tasks={tasks}
              initialMail={sheets.mailSheet.mail}
              onCreateTask={(message, account) => {
                closeMail();
                openEditor(taskFromMail(message, account));
              }}
              onOpenTask={(item) => moveSheets({ type: "mail-to-detail", item, day: today })}
              onOpenSettings={() => moveSheets({ type: "mail-to-settings" })}
              onClose={closeMail}
            />
          )}
          {editor.editing && (
            <TaskEditor
              task={editor.editing}
              onChange={(item) => setEditor((slot) => ({ ...slot, editing: item }))}
              onClose={() => setEditor((slot) => closeEditor(slot, findItem))}
              onSave={(item) => {
                if (!hasTitle(item)) return;
                store.update(saveItem(item));
                setEditor((slot) => closeEditor(slot, findItem));
              }}
              onDelete={(id) => {
                store.update(deleteItem(id));
                setEditor((slot) => closeEditor(slot, findItem));
              }}
            />
          )}
          {sheets.settingsOpen && (
            <SettingsSheet
              settings={settings}
              onChange={(next) => store.update(setSettings(next))}
              onClose={() => moveSheets({ type: "close-settings" })}
              cloudPanel={<CloudAccountPanel view={session.view} cloud={session.cloud} />}
              mailPanel={
                <MailAccountsPanel categories={categories} serverMail={session.signedIn ? session.serverMail : null} cloudAccounts={mailAccounts} />
              }
            />
          )}
        </main>
      </MeetingDoneContext.Provider>
    </CategoriesContext.Provider>
  );
}
