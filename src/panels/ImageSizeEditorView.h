// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The image size sheet: a working copy of the current image's pixel size, shown and typed in
// one of six units at a resolution, with presets, kept proportions and a file-size estimate.
// Nothing reaches the document before "好", which asks the model to resize and closes the
// sheet only when that succeeds; "取消", Escape and closing discard everything.
// A window-modal dialog on the main thread; it reads the model it was given, never owns it.

#include "panels/ImageSizeUnit.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillet {

class DocumentModel;

class ImageSizeEditorView : public QDialog {
    Q_OBJECT

public:
    explicit ImageSizeEditorView(DocumentModel* document, QWidget* parent = nullptr);

    // Shows a new sheet window-modally over the host's window; it deletes itself when closed.
    static ImageSizeEditorView* present(DocumentModel* document, QWidget* host);

    static const QList<int>& presets();
    static const QString customPreset;

    double originalWidth() const { return m_originalWidth; }
    double originalHeight() const { return m_originalHeight; }
    double pixelWidth() const { return m_pixelWidth; }
    double pixelHeight() const { return m_pixelHeight; }
    double resolution() const { return m_resolution; }
    ImageSizeUnit unit() const { return m_unit; }
    ImageResolutionUnit resolutionUnit() const { return m_resolutionUnit; }
    QString preset() const { return m_preset; }
    bool scaleProportionally() const { return m_scaleProportionally; }
    bool resampleImage() const { return m_resampleImage; }

    void setResolution(double resolution);
    void setUnit(ImageSizeUnit unit);
    void setResolutionUnit(ImageResolutionUnit unit);
    // A preset's text that parses as a plain number sets both sides to it; other text only
    // becomes the choice.
    void setPreset(const QString& preset);
    void setScaleProportionally(bool on);
    void setResampleImage(bool on);

    // The resolution in pixels per inch; 0 and below count as 1.
    double pixelsPerInch() const;
    double displayValue(double pixels, double original) const;
    double pixels(double displayValue, double original) const;
    // The two fields' values in the current unit; writing one follows the proportions.
    double widthValue() const;
    void setWidthValue(double value);
    double heightValue() const;
    void setHeightValue(double value);

    QString resultPercentage() const;
    QString resultFileSize() const;

    // Numbers as the fields show and read them: the user's locale, 0 to 2 fraction digits.
    static QString formatNumber(double value);
    static std::optional<double> parseNumber(const QString& text);

    QComboBox* presetPicker() const { return m_presetPicker; }
    QComboBox* unitPicker() const { return m_unitPicker; }
    QLineEdit* widthField() const { return m_widthField; }
    QLineEdit* heightField() const { return m_heightField; }
    QLineEdit* resolutionField() const { return m_resolutionField; }
    QComboBox* resolutionUnitPicker() const { return m_resolutionUnitPicker; }
    QCheckBox* proportionsBox() const { return m_proportionsBox; }
    QCheckBox* resampleBox() const { return m_resampleBox; }
    QLabel* outputSizeLabel() const { return m_outputSize; }
    QLabel* percentageLabel() const { return m_percentage; }
    QLabel* fileSizeLabel() const { return m_fileSize; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The confirmation: the rounded size (at least 1 × 1) goes to the model.
    void accept() override;

private:
    // A labelled number field added to `row`; `read` gives the value it shows, `write` takes
    // what is typed.
    QLineEdit* dimensionField(const QString& title, std::function<double()> read,
                              std::function<void(double)> write, QBoxLayout* row);
    // Shows the state in every control, except the field being typed in.
    void refresh();

    QPointer<DocumentModel> m_document;
    double m_originalWidth = 1;
    double m_originalHeight = 1;
    double m_pixelWidth = 1;
    double m_pixelHeight = 1;
    double m_resolution = 72;
    ImageSizeUnit m_unit = ImageSizeUnit::pixels;
    ImageResolutionUnit m_resolutionUnit = ImageResolutionUnit::pixelsPerInch;
    QString m_preset = customPreset;
    bool m_scaleProportionally = true;
    bool m_resampleImage = true;

    QList<std::pair<QLineEdit*, std::function<double()>>> m_numberFields;
    const QLineEdit* m_typingField = nullptr;
    QComboBox* m_presetPicker = nullptr;
    QComboBox* m_unitPicker = nullptr;
    QLineEdit* m_widthField = nullptr;
    QLineEdit* m_heightField = nullptr;
    QLineEdit* m_resolutionField = nullptr;
    QComboBox* m_resolutionUnitPicker = nullptr;
    QCheckBox* m_proportionsBox = nullptr;
    QCheckBox* m_resampleBox = nullptr;
    QLabel* m_outputSize = nullptr;
    QLabel* m_percentage = nullptr;
    QLabel* m_fileSize = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace quillet
