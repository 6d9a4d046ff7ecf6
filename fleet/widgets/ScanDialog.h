#pragma once
// "Procurar controladores": which units answer on a serial port or behind a
// gateway. The addresses of a range are asked with a short time-out (and, on
// request, at the usual line settings too); progress shows as it goes and the
// scan can be cancelled. What answered is listed with its model, series
// number and settings, and what was heard instead of a reply is named (an
// adapter that echoes, the other framing, a unit on another address). The
// units ticked become registry rows for the registry page to add.
#include "fleet/LineScanner.h"
#include "fleet/RegistryUnit.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

class TScanDialog : public QDialog {
    Q_OBJECT
public:
    // link: the line to scan first, as the registry writes it (a row's link, or empty).
    explicit TScanDialog(const QString& link, QWidget* parent = nullptr);
    ~TScanDialog() override;

    // The line, as the registry writes it.
    const QString& link() const { return m_link; }
    void setLink(const QString& link);
    void setRange(int first, int last);
    void setReplyTimeoutMs(int ms);
    void setAllSettings(bool all);

    // Starts the scan; false with the reason shown when the line is not valid.
    bool startScan();
    void cancelScan();
    TLineScanner& scanner() { return m_scanner; }

    // The controllers found and ticked, as registry rows ("Gerador 17" unless renamed).
    std::vector<TRegistryUnit> chosenUnits() const;
    // A clue in the user's words.
    static QString clueText(const TLineScanner::TClue& clue);

private:
    void chooseLink();
    void found(const TLineScanner::TFound& unit);
    void finished(TLineScanner::TEnd end);
    void updateControls();

    QString m_link;
    TLineScanner m_scanner;
    std::vector<TLineScanner::TFound> m_found;
    QLabel* m_linkText = nullptr;
    QPushButton* m_linkButton = nullptr;
    QSpinBox* m_first = nullptr;
    QSpinBox* m_last = nullptr;
    QSpinBox* m_timeout = nullptr;
    QCheckBox* m_allSettings = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_cancel = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QTableWidget* m_table = nullptr;
    QListWidget* m_clues = nullptr;
    QPushButton* m_add = nullptr;
};
