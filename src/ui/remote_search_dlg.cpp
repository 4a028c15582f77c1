/*
 * Searches a record server for files and lets the user download or play the selected one.
 * StartSearch reads the device, channel, type and time range, then runs KwRec_Search on a worker
 * thread, and ShowSearchResult receives the rows through receiver_.Post, joins that worker and
 * fills the list. Each row keeps its index into entries_, which SelectedEntry, StartDownload and
 * PlaySelected use. A download runs on a second worker that posts progress (at most one call
 * waiting at a time) and finally EndDownload. StopWorkers sets both cancel flags and joins both
 * workers, and the destructor and done both call it.
 */
#include "ui/remote_search_dlg.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "ui/lang_form.h"
#include "ui/lang_mgr.h"
#include "ui/play_remote_dlg.h"
#include "ui/ui_application.h"

namespace kw::ui {
namespace {

// The most rows one search lists.
constexpr int kMaxRows = 20000;
// The list has six columns, and kColumnTexts gives one header per column.
constexpr int kColumns = 6;

const char* const kColumnTexts[kColumns] = {"Index", "FileName", "Size",
                                            "Start", "Stop",     "Timelen"};

// Seconds since 1970 of a local date and time, as the record server counts them (the
// wall-clock time taken as it stands), kept within the request's int32 field.
int WallSeconds(const QDate& date, const QTime& time) {
  // The date and time are read as UTC, so no local offset is applied: 1970-01-02 00:00:00 gives
  // 86400 in every time zone.
  const qint64 s = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
  // Values outside int32 are clamped to INT_MIN or INT_MAX rather than wrapped.
  return static_cast<int>(std::clamp<qint64>(s, INT_MIN, INT_MAX));
}

QString StatusText(int status) {
  switch (status) {
    case Rec_CannotConnect:
      return QStringLiteral("cannot connect to the record server");
    case Rec_BadText:
      return QStringLiteral("a user name, password or address is too long");
    case Rec_Refused:
      return QStringLiteral("the record server refused the login");
    case Rec_Ignored:
      return QStringLiteral("the record server gave no list");
    case Rec_Cancelled:
      return QStringLiteral("cancelled");
    default:
      // Any status code not named above, and any unknown one, gives this text.
      return QStringLiteral("the record server did not answer");
  }
}

// The dialog whose download runs on the calling thread (the download worker).
thread_local TFRemoteRecSearchDlg* tDownloadDialog = nullptr;

}  // namespace

TFRemoteRecSearchDlg::TFRemoteRecSearchDlg(RemoteSession session, QWidget* parent)
    : QDialog(parent), session_(std::move(session)) {
  setObjectName(QStringLiteral("TFRemoteRecSearchDlg"));
  // On top only with more than one host parameter; the remote player uses one or more.
  if (HostParameterCount() > 1) setWindowFlag(Qt::WindowStaysOnTopHint);
  BuildWidgets();

  lang_ = new TLangForm(this, QStringLiteral("TFRemoteRecSearchDlg"));
  connect(lang_, &TLangForm::languageChanged, this, [this] { OnLanguageChanged(); });
  // A language value of 0 or more is selected through the manager, and that applies every form
  // including this one. Otherwise only this form is applied.
  if (session_.language >= 0)
    TLangMgr::Instance().SelectByValue(session_.language);  // applies every form, this one too
  else
    lang_->Apply();

  dtDate1_->setDate(QDate::currentDate());
  dtDate2_->setDate(QDate::currentDate());
  if (session_.channels.isEmpty()) {
    // When the session lists no channels, channels 0..31 are offered and the list index is used as
    // the channel number.
    for (int i = 0; i < 32; ++i) cbDevChl_->addItem(QString::number(i));
  } else {
    cbDevChl_->addItems(session_.channels);
  }
  cbDevChl_->setCurrentIndex(0);
  cbDevIP_->addItems(session_.devices);
  // With no devices the combo box stays empty but can still be edited by hand, and StartSearch
  // then sends whatever text was typed.
  if (!session_.devices.isEmpty()) cbDevIP_->setCurrentIndex(0);
  UpdateButtons();
}

TFRemoteRecSearchDlg::~TFRemoteRecSearchDlg() {
  StopWorkers();
}

void TFRemoteRecSearchDlg::BuildWidgets() {
  auto named = [](auto* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
  };
  auto label = [&](const char* name, const char* text) {
    return named(new QLabel(QString::fromLatin1(text), this), name);
  };
  setWindowTitle(QStringLiteral("Remote files search"));

  gbSearch_ = named(new QGroupBox(QStringLiteral("Search"), this), "gbSearch");
  cbRecType_ = named(new QComboBox(gbSearch_), "cbRecType");
  cbDevIP_ = named(new QComboBox(gbSearch_), "cbDevIP");
  cbDevIP_->setEditable(true);
  cbDevIP_->setMinimumContentsLength(15);
  cbDevChl_ = named(new QComboBox(gbSearch_), "cbDevChl");
  dtDate1_ = named(new QDateEdit(gbSearch_), "dtDate1");
  dtTime1_ = named(new QTimeEdit(QTime(0, 0, 0), gbSearch_), "dtTime1");
  dtDate2_ = named(new QDateEdit(gbSearch_), "dtDate2");
  dtTime2_ = named(new QTimeEdit(QTime(23, 59, 59), gbSearch_), "dtTime2");
  for (QDateEdit* d : {dtDate1_, dtDate2_}) {
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
  }
  for (QTimeEdit* t : {dtTime1_, dtTime2_}) t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  btnSearch_ = named(new QPushButton(QStringLiteral("Search"), gbSearch_), "BtnSearch");
  lblMsg_ = label("LblMsg", "Search lastest 100 records");

  auto* grid = new QGridLayout(gbSearch_);
  grid->addWidget(label("LblRecType", "Type"), 0, 0);
  grid->addWidget(cbRecType_, 0, 1);
  grid->addWidget(label("LblDevIP", "Device IP"), 0, 2);
  grid->addWidget(cbDevIP_, 0, 3);
  grid->addWidget(label("LblDevChl", "Channel"), 0, 4);
  grid->addWidget(cbDevChl_, 0, 5);
  grid->addWidget(label("LblFrom", "from"), 1, 0);
  grid->addWidget(dtDate1_, 1, 1);
  grid->addWidget(dtTime1_, 1, 2);
  grid->addWidget(label("LblTo", "to"), 1, 3);
  grid->addWidget(dtDate2_, 1, 4);
  grid->addWidget(dtTime2_, 1, 5);
  grid->addWidget(btnSearch_, 2, 0);
  grid->addWidget(lblMsg_, 2, 1, 1, 5);

  lv_ = named(new QTreeWidget(this), "lv");
  lv_->setColumnCount(kColumns);
  QStringList headers;
  for (const char* t : kColumnTexts) headers << QString::fromLatin1(t);
  lv_->setHeaderLabels(headers);
  lv_->setRootIsDecorated(false);
  lv_->setUniformRowHeights(true);
  lv_->setSelectionMode(QAbstractItemView::SingleSelection);
  lv_->setAllColumnsShowFocus(true);
  lv_->header()->setStretchLastSection(true);

  btnDownload_ = named(new QPushButton(QStringLiteral("Download"), this), "BtnDownload");
  btnPlay_ = named(new QPushButton(QStringLiteral("Play"), this), "BtnPlay");
  btnOpen_ = named(new QPushButton(QStringLiteral("Open folder"), this), "BtnOpen");
  btnClose_ = named(new QPushButton(QStringLiteral("Close"), this), "BtnClose");
  pb_ = named(new QProgressBar(this), "pb");
  pb_->setVisible(false);
  sd_ = named(new QFileDialog(this), "SD");
  // Never shown: it only holds the file name of the latest download.
  sd_->setOption(QFileDialog::DontUseNativeDialog);
  sd_->setAcceptMode(QFileDialog::AcceptSave);
  sd_->setDefaultSuffix(QStringLiteral("ra2"));
  sd_->setNameFilter(QStringLiteral("*.ra2"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pb_, 1);
  buttons->addStretch();
  for (QPushButton* b : {btnDownload_, btnPlay_, btnOpen_, btnClose_}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  auto* box = new QVBoxLayout(this);
  box->addWidget(gbSearch_);
  box->addWidget(lv_, 1);
  box->addLayout(buttons);
  resize(760, 480);

  connect(btnSearch_, &QPushButton::clicked, this, [this] { StartSearch(); });
  connect(lv_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(lv_, &QTreeWidget::itemDoubleClicked, this, [this] { PlaySelected(); });
  connect(btnDownload_, &QPushButton::clicked, this, [this] { StartDownload(); });
  connect(btnPlay_, &QPushButton::clicked, this, [this] { PlaySelected(); });
  connect(btnOpen_, &QPushButton::clicked, this, [this] { OpenFolder(); });
  connect(btnClose_, &QPushButton::clicked, this, &QDialog::reject);
}

void TFRemoteRecSearchDlg::OnLanguageChanged() {
  // cbRecType's items come from the language table. StartSearch sends the item's index plus one as
  // the record type.
  QStringList items = lang_->TextList(QStringLiteral("cbRecType.Text"));
  if (items.isEmpty())
    items = QStringList{QStringLiteral("Normal record"), QStringLiteral("Alarm record")};
  cbRecType_->clear();
  cbRecType_->addItems(items);
  cbRecType_->setCurrentIndex(0);
}

void TFRemoteRecSearchDlg::StartSearch() {
  // A search that is still running, or whose result has not yet been shown, blocks a new one.
  // ShowSearchResult joins the worker and makes joinable false again.
  if (searchWorker_.joinable()) return;
  lv_->clear();
  entries_.clear();
  UpdateButtons();
  // Sets the message back to the translated caption, or to the current text when the table has
  // none, which clears an earlier failure message.
  lblMsg_->setText(lang_->Text(QStringLiteral("LblMsg.Caption"), lblMsg_->text()));
  // The device is remembered here, so later downloads and plays use the searched device even if
  // the combo box changes afterwards.
  searchedDevice_ = cbDevIP_->currentText();
  // currentIndex is -1 on an empty combo box; the clamp turns that into channel 0, or type 1.
  const int channel = std::max(0, cbDevChl_->currentIndex());
  const int type = std::max(0, cbRecType_->currentIndex()) + 1;
  const int from = WallSeconds(dtDate1_->date(), dtTime1_->time());
  const int to = WallSeconds(dtDate2_->date(), dtTime2_->time());
  btnSearch_->setEnabled(false);
  // The cancel flag is a plain int written atomically. The worker passes its address to
  // KwRec_Search, and StopWorkers sets it to 1.
  std::atomic_ref<int>(searchCancel_).store(0);
  searchWorker_ =
      std::thread([this, server = session_.server.toStdString(), port = session_.port,
                   user = session_.user.toStdString(), psw = session_.password.toStdString(),
                   dev = searchedDevice_.toStdString(), channel, type, from, to] {
        // The session's strings are copied into std::string in the capture, so the worker never
        // reads the dialog's QStrings.
        std::vector<TRecFileEntry> found(kMaxRows);
        int total = 0, complete = 0;
        const int n =
            KwRec_Search(server.c_str(), port, user.c_str(), psw.c_str(), dev.c_str(), channel,
                         type, from, to, found.data(), kMaxRows, &total, &complete, &searchCancel_);
        // A negative return carries a status and no rows. For example, n = -k leaves found empty
        // and posts status k, while n = 5 keeps 5 rows and status 0.
        found.resize(static_cast<std::size_t>(std::max(0, n)));
        receiver_.Post([this, found, status = n < 0 ? -n : 0, total, complete] {
          ShowSearchResult(found, status, total, complete != 0);
        });
      });
}

void TFRemoteRecSearchDlg::ShowSearchResult(const std::vector<TRecFileEntry>& entries, int status,
                                            int total, bool complete) {
  // The posted result arrives after the worker has finished its work, so this join ends the thread
  // and lets StartSearch run again.
  if (searchWorker_.joinable()) searchWorker_.join();
  btnSearch_->setEnabled(true);
  entries_ = entries;
  const int rows = static_cast<int>(entries_.size());
  QList<QTreeWidgetItem*> items;
  items.reserve(rows);
  for (int i = 0; i < rows; ++i) {
    auto* item = new QTreeWidgetItem;
    for (int c = 0; c < kColumns; ++c) {
      char text[256];
      // Each entry's text comes from the library into a 256-byte buffer. The second argument
      // counts down, so with 3 rows the rows get 3, 2, 1.
      KwRec_GetRowText(&entries_[static_cast<std::size_t>(i)], rows - i, c, text, sizeof text);
      item->setText(c, DeviceText(text));
    }
    // The row stores its index into entries_, and SelectedEntry reads it back from there.
    item->setData(0, Qt::UserRole, i);
    items << item;
  }
  lv_->addTopLevelItems(items);
  if (rows > 0)
    for (int c = 0; c + 1 < kColumns; ++c) lv_->resizeColumnToContents(c);
  lv_->viewport()->update();
  // A failed search leaves the list empty and says why; an incomplete one says how much
  // of the list came.
  if (status != 0)
    lblMsg_->setText(QStringLiteral("Search failed: %1").arg(StatusText(status)));
  else if (!complete)
    lblMsg_->setText(QStringLiteral("Search incomplete: %1 of %2 files").arg(rows).arg(total));
  // The list may now be empty, so the buttons are checked again.
  UpdateButtons();
  emit searchFinished(rows);
}

const TRecFileEntry* TFRemoteRecSearchDlg::SelectedEntry() const {
  const QList<QTreeWidgetItem*> sel = lv_->selectedItems();
  if (sel.isEmpty()) return nullptr;
  const int i = sel.front()->data(0, Qt::UserRole).toInt();
  // An index outside entries_ gives no entry, just like an empty selection.
  if (i < 0 || i >= static_cast<int>(entries_.size())) return nullptr;
  return &entries_[static_cast<std::size_t>(i)];
}

void TFRemoteRecSearchDlg::UpdateButtons() {
  // Play and Download stay disabled while a download runs, even with a row selected.
  const bool selected = SelectedEntry() != nullptr && !downloadWorker_.joinable();
  btnDownload_->setEnabled(selected);
  btnPlay_->setEnabled(selected);
}

void TFRemoteRecSearchDlg::StartDownload() {
  const TRecFileEntry* e = SelectedEntry();
  if (!e || downloadWorker_.joinable()) return;
  // FileName is a fixed char array; strnlen stops at its size even when there is no terminating
  // zero.
  const std::string name(e->FileName, strnlen(e->FileName, sizeof e->FileName));
  char folder[4096];
  char local[512];
  // Either lookup returning zero or less stops the download before any widget changes.
  if (KwRec_GetDownloadFolder(folder, sizeof folder) <= 0) {
    lblMsg_->setText(QStringLiteral("Download failed: the download folder cannot be made"));
    return;
  }
  if (KwRec_GetLocalFileName(name.c_str(), local, sizeof local) <= 0) {
    lblMsg_->setText(
        QStringLiteral("Download failed: no local file name for %1").arg(DeviceText(name.c_str())));
    return;
  }
  const std::string path = std::string(folder) + local;
  // Only the part after the last '/' is kept: for "a/b/c.ra2" that is "c.ra2". With no '/', rfind
  // gives npos, npos + 1 wraps to 0 and the whole name is kept.
  sd_->selectFile(DeviceText(name.substr(name.rfind('/') + 1).c_str()));

  btnDownload_->setEnabled(false);
  btnPlay_->setEnabled(false);
  lv_->setEnabled(false);
  // The progress bar takes ints, so files over INT_MAX bytes count in KiB. For example,
  // 3,000,000,000 bytes gives scale 1024 and a range of 0..2,929,687.
  pbScale_ = e->FileSize > static_cast<unsigned>(INT_MAX) ? 1024 : 1;
  pb_->setRange(0, static_cast<int>(e->FileSize / static_cast<unsigned>(pbScale_)));
  pb_->setValue(0);
  pb_->setVisible(true);
  downloadBytes_ = 0;
  progressQueued_ = false;
  std::atomic_ref<int>(downloadCancel_).store(0);
  // The entry is copied into the capture because entries_ is replaced by the next search.
  downloadWorker_ = std::thread([this, entry = *e, path, server = session_.server.toStdString(),
                                 dev = searchedDevice_.toStdString(), http = session_.httpPort,
                                 tftp = session_.tftpPort] {
    // The progress lambda captures nothing, so it can be passed as a plain function pointer. It
    // finds the dialog through this thread-local pointer, which is set on the download thread.
    tDownloadDialog = this;
    auto progress = [](unsigned long long bytes, unsigned long long, int) {
      TFRemoteRecSearchDlg* d = tDownloadDialog;
      d->downloadBytes_ = bytes;
      // One progress call waits in the queue at a time; it shows the latest count.
      if (!d->progressQueued_.exchange(true))
        d->receiver_.Post([d] {
          // The flag is cleared before the count is read, so bytes that arrive after this point
          // queue another call.
          d->progressQueued_ = false;
          d->ShowDownloadProgress(d->downloadBytes_);
        });
    };
    char error[256] = "";
    const int r = KwRec_Download(server.c_str(), tftp, dev.c_str(), http, &entry, path.c_str(),
                                 progress, 0, &downloadCancel_, error, sizeof error);
    receiver_.Post([this, r, why = std::string(error), path] {
      // lastDownload_ is set only on success, before EndDownload reports the result.
      if (r == 1) lastDownload_ = QString::fromStdString(path);
      EndDownload(r, QString::fromStdString(why));
    });
  });
}

void TFRemoteRecSearchDlg::ShowDownloadProgress(quint64 bytes) {
  // Progress calls that arrive after the download has been joined, for example after done, are
  // ignored.
  if (!downloadWorker_.joinable()) return;
  const quint64 steps = bytes / static_cast<quint64>(pbScale_);
  // The value is capped at the bar's maximum, so a count larger than the file size stops at full.
  pb_->setValue(static_cast<int>(std::min<quint64>(steps, static_cast<quint64>(pb_->maximum()))));
}

void TFRemoteRecSearchDlg::EndDownload(int result, const QString& error) {
  // The final post comes after KwRec_Download has returned, so this join ends the worker and makes
  // downloadWorker_ unjoinable, which UpdateButtons relies on.
  if (downloadWorker_.joinable()) downloadWorker_.join();
  if (result == 1) {
    pb_->setValue(pb_->maximum());
  } else if (result == 0) {
    lblMsg_->setText(QStringLiteral("Download failed: %1").arg(error));
  }
  pb_->setVisible(false);
  lv_->setEnabled(true);
  UpdateButtons();
  emit downloadFinished(result == 1);
}

void TFRemoteRecSearchDlg::OpenFolder() {
  char folder[4096];
  if (KwRec_GetDownloadFolder(folder, sizeof folder) > 0)
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(folder)));
}

// Plays the selected entry in a modal remote player, and only while no download is running.
void TFRemoteRecSearchDlg::PlaySelected() {
  const TRecFileEntry* e = SelectedEntry();
  if (!e || downloadWorker_.joinable()) return;
  RemoteSession s = session_;
  // The player opens the first device in the list, so the list is narrowed to the device that was
  // searched.
  s.devices = QStringList{searchedDevice_};
  // A device serving its own recordings cannot seek.
  TFPlayRemoteDlg player(s, *e, session_.server != searchedDevice_, this);
  player.setWindowIcon(HostIcon());
  player.exec();
}

// Both flags are set before either join, so a running search and a running download are each told
// to stop before the dialog waits for them.
void TFRemoteRecSearchDlg::StopWorkers() {
  std::atomic_ref<int>(searchCancel_).store(1);
  std::atomic_ref<int>(downloadCancel_).store(1);
  if (searchWorker_.joinable()) searchWorker_.join();
  if (downloadWorker_.joinable()) downloadWorker_.join();
}

void TFRemoteRecSearchDlg::done(int result) {
  // Closing ends the network work: a running search or download is cancelled.
  StopWorkers();
  // Posted results may never run after the workers are joined here, so the buttons, the bar and
  // the list are put back by hand.
  btnSearch_->setEnabled(true);
  pb_->setVisible(false);
  lv_->setEnabled(true);
  UpdateButtons();
  QDialog::done(result);
}

}  // namespace kw::ui
