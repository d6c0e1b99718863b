#pragma once
// The data-logger page: the grid layouts of the thickness and the corrosion logger, and the export
// of either logger to the PC as a password-protected archive. Changing a layout formats that logger
// on the instrument. The page starts with the instrument open and closes it when it leaves.
#include "link/MeasuringFamily.h"
#include "torvo/ui/pages/CLoggerFormatPage.h"

#include <QString>
#include <array>
#include <string>
#include <vector>

class CLargeButton;
class CSimpleRadio;
namespace torvo
{
class CSmallButton;
}
class QLabel;

class CDLDialog : public CLoggerFormatPage
{
    Q_OBJECT
  public:
    CDLDialog(const PageContext& context, QWidget* parent);
    ~CDLDialog() override;

    void LoadLoggerTypes();
    void OnApplyTypes();
    void OnLeave();
    void OnExportThickness() { OnExport(MeasuringFamily::Thickness); }
    void OnExportCorrosion() { OnExport(MeasuringFamily::Corrosion); }
    // Downloads the logger of `kind` (thickness or corrosion) into a private scratch folder, packs
    // it and puts the archive at `archivePath` only once it is complete. 1 success, 0 failure.
    int ZipLoggerExport(MeasuringFamily kind, const QString& archivePath);

    // 0-based layouts; stored -1 when Init.ini could not be read or the logger it names is missing
    // or damaged on the instrument.
    int StoredThickness() const { return m_storedThickness; }
    int StoredCorrosion() const { return m_storedCorrosion; }
    void SelectThickness(int layout);
    void SelectCorrosion(int layout);
    bool ControlsShown() const;

  protected:
    // The archive path chosen in the save dialog (tests answer it themselves); empty when cancelled.
    virtual QString ChooseArchivePath(MeasuringFamily kind);
    void LeaveAfterFormat() override { OnLeave(); }

  private:
    void OnExport(MeasuringFamily kind);
    void ShowControls(bool show);
    void CheckRadios();
    void ReportUnusableLoggers();

    std::array<CSimpleRadio*, 8> m_radios{};
    QLabel* m_thicknessTitle = nullptr;
    QLabel* m_corrosionTitle = nullptr;
    CLargeButton* m_apply = nullptr;
    CLargeButton* m_back = nullptr;
    int m_storedCorrosion = -1;
    int m_storedThickness = -1;
    int m_selectedThickness = 0;
    int m_selectedCorrosion = 0;
    torvo::CSmallButton* m_exportThickness = nullptr;
    torvo::CSmallButton* m_exportCorrosion = nullptr;
    QString m_dataFolder;
    std::vector<int> m_unusableLoggers; // texts still to tell, one per logger
};
