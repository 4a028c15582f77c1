#pragma once
// TFRemoteRecSearchDlg: searches a record server for the recordings of a device and
// lists them; the chosen file is downloaded into the download folder (TFTP from the
// server, or HTTP from the device when the server and the device are one host) or played
// in the remote player (TFPlayRemoteDlg).
//
// The search and the download block on the network, so each runs on a worker thread of
// its own; the result and the progress come back as queued calls, and the window stays
// responsive. Every wait of a worker ends (the library's time-outs); closing the dialog
// cancels a running worker and waits for it (a cancel ends its waits at once).
//
// Threads: user-interface thread; the workers touch only their own copies and the
// cancel flags. Ownership: owns its widgets, its workers and the entries of the list.
#include <QDialog>
#include <QString>
#include <atomic>
#include <thread>
#include <vector>

#include "kwsdk/kwsdk.h"
#include "ui/remote_session.h"
#include "ui/ui_dispatcher.h"

class QComboBox;
class QDateEdit;
class QFileDialog;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimeEdit;
class QTreeWidget;

namespace kw::ui {

class TLangForm;

class TFRemoteRecSearchDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TFRemoteRecSearchDlg(RemoteSession session, QWidget* parent = nullptr);
  ~TFRemoteRecSearchDlg() override;

  // The entries of the list, in row order.
  const std::vector<TRecFileEntry>& Entries() const { return entries_; }
  bool Searching() const { return searchWorker_.joinable(); }
  bool Downloading() const { return downloadWorker_.joinable(); }
  // The local file of the latest download; empty before one.
  QString LastDownload() const { return lastDownload_; }

 signals:
  void searchFinished(int rows);
  // ok: the whole file is in LastDownload().
  void downloadFinished(bool ok);

 protected:
  void done(int result) override;

 private:
  void BuildWidgets();
  void OnLanguageChanged();
  void StartSearch();
  void ShowSearchResult(const std::vector<TRecFileEntry>& entries, int status, int total,
                        bool complete);
  void UpdateButtons();
  const TRecFileEntry* SelectedEntry() const;
  void StartDownload();
  void ShowDownloadProgress(quint64 bytes);
  void EndDownload(int result, const QString& error);
  void OpenFolder();
  void PlaySelected();
  void StopWorkers();

  RemoteSession session_;
  TLangForm* lang_ = nullptr;
  QGroupBox* gbSearch_ = nullptr;
  QComboBox* cbRecType_ = nullptr;
  QComboBox* cbDevIP_ = nullptr;
  QComboBox* cbDevChl_ = nullptr;
  QDateEdit* dtDate1_ = nullptr;
  QTimeEdit* dtTime1_ = nullptr;
  QDateEdit* dtDate2_ = nullptr;
  QTimeEdit* dtTime2_ = nullptr;
  QPushButton* btnSearch_ = nullptr;
  QLabel* lblMsg_ = nullptr;
  QTreeWidget* lv_ = nullptr;
  QPushButton* btnDownload_ = nullptr;
  QPushButton* btnPlay_ = nullptr;
  QPushButton* btnOpen_ = nullptr;
  QPushButton* btnClose_ = nullptr;
  QProgressBar* pb_ = nullptr;
  QFileDialog* sd_ = nullptr;

  std::vector<TRecFileEntry> entries_;
  QString searchedDevice_;  // the device whose files the list shows
  QString lastDownload_;
  int pbScale_ = 1;  // bytes per gauge step: files above the gauge's int range count KiB

  std::thread searchWorker_;
  std::thread downloadWorker_;
  // The workers' results and progress come back through it.
  UiReceiver receiver_;
  // Read by the library on the workers' threads (KwRec_Search, KwRec_Download).
  alignas(std::atomic_ref<int>::required_alignment) int searchCancel_ = 0;
  alignas(std::atomic_ref<int>::required_alignment) int downloadCancel_ = 0;
  std::atomic<quint64> downloadBytes_{0};
  std::atomic<bool> progressQueued_{false};
};

}  // namespace kw::ui
