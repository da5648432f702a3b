#pragma once

#include <QString>

// The application's own defaults keys and notification names. Each value is the exact string
// stored in the user's preferences or posted on the notification centre; keys and names that
// belong to the drawing framework are in framework/base/VRConstants.h.

// Registered defaults.
inline const QString kPreferencePane = QStringLiteral("PreferencePane");
inline const QString QntDisplayHelpMessagesKey = QStringLiteral("QntDisplayHelpMessagesKey");
inline const QString QntShowLayersPaletteKey = QStringLiteral("QntShowLayersPaletteKey");
inline const QString QntContextTextEditorFontSize = QStringLiteral("QntContextTextEditorFontSize");
inline const QString QntContextTextEditorFontFamily =
    QStringLiteral("QntContextTextEditorFontFamily");
inline const QString QntContextTextEditorAlign = QStringLiteral("QntContextTextEditorAlign");
inline const QString QntContextTextEditorFontBold = QStringLiteral("QntContextTextEditorFontBold");
inline const QString QntContextTextEditorFontItalic =
    QStringLiteral("QntContextTextEditorFontItalic");
inline const QString QntContextTextEditorFontUnderline =
    QStringLiteral("QntContextTextEditorFontUnderline");
inline const QString QntConnectorTextEditorTextPosition =
    QStringLiteral("QntConnectorTextEditorTextPosition");
inline const QString QntConnectorTextXOffset = QStringLiteral("QntConnectorTextXOffset");
inline const QString QntConnectorTextYOffset = QStringLiteral("QntConnectorTextYOffset");
inline const QString QntConnectorOffsetForPointForTextLayoutWidth =
    QStringLiteral("QntConnectorOffsetForPointForTextLayoutWidth");
inline const QString QntConnectorOffsetForPointForTextLayoutHeight =
    QStringLiteral("QntConnectorOffsetForPointForTextLayoutHeight");
inline const QString QntShowScrollBarKey = QStringLiteral("QntShowScrollBarKey");
inline const QString QntShowStyleSchooserAfterStart =
    QStringLiteral("QntShowStyleSchooserAfterStart");
inline const QString QntApplyDefaultsKey = QStringLiteral("QntApplyDefaultsKey");
inline const QString QntShowBuiltInClipartKey = QStringLiteral("QntShowBuiltInClipartKey");
inline const QString QntAutoEnlargeKey = QStringLiteral("QntAutoEnlargeKey");
inline const QString QntFilenameForImagesKey = QStringLiteral("QntFilenameForImagesKey");
inline const QString QntUseImageInsteadOfPDFKey = QStringLiteral("QntUseImageInsteadOfPDFKey");
inline const QString QntShowConnectorPopupMenuKey = QStringLiteral("QntShowConnectorPopupMenuKey");
inline const QString QntHiddenGroupsKey = QStringLiteral("QntHiddenGroupsKey");
inline const QString QntPaletteBackgroundColorKey = QStringLiteral("QntPaletteBackgroundColorKey");
inline const QString QntContextTextEditorSaveTextProperties =
    QStringLiteral("QntContextTextEditorSaveTextProperties");
inline const QString kQntElementTextViewCollapsed = QStringLiteral("kQntElementTextViewCollapsed");
inline const QString kQntGeometryViewCollapsed = QStringLiteral("kQntGeometryViewCollapsed");
inline const QString kQntCustomElementStyleViewCollapsed =
    QStringLiteral("kQntCustomElementStyleViewCollapsed");
inline const QString kQntNoncustomElementStyleViewCollapsed =
    QStringLiteral("kQntNoncustomElementStyleViewCollapsed");
inline const QString kQntCustomConnectorStyleViewCollapsed =
    QStringLiteral("kQntCustomConnectorStyleViewCollapsed");
inline const QString kQntNoncustomConnectorStyleViewCollapsed =
    QStringLiteral("kQntNoncustomConnectorStyleViewCollapsed");
inline const QString kQntLayersViewCollapsed = QStringLiteral("kQntLayersViewCollapsed");
inline const QString kQntColorSchemeViewCollapsed = QStringLiteral("kQntColorSchemeViewCollapsed");
inline const QString kQntLayoutViewCollapsed = QStringLiteral("kQntLayoutViewCollapsed");
inline const QString kQntTableViewCollapsed = QStringLiteral("kQntTableViewCollapsed");
inline const QString kQntStyleViewCollapsed = QStringLiteral("kQntStyleViewCollapsed");
inline const QString kQntSeqViewCollapsed = QStringLiteral("kQntSeqViewCollapsed");
inline const QString kQntSequenceViewSwitchedOff = QStringLiteral("kQntSequenceViewSwitchedOff");

// Not registered: the folder the last export was written to ("QntLastExportDirectory"), where
// the next export dialog opens.
inline const QString kQntLastExportDirectory = QStringLiteral("QntLastExportDirectory");

// Launch and termination.
inline const QString kDIDizeZoziDefaultQualityModulationFlag =
    QStringLiteral("DIDizeZozi_defaultQualityModulationFlag");
inline const QString kICloudIsAvailable = QStringLiteral("iCloudIsAvailable");
inline const QString kNSApplicationCrashOnExceptions =
    QStringLiteral("NSApplicationCrashOnExceptions");

// Notifications the application posts and observes.
inline const QString kQntShowInfoPanelNotification =
    QStringLiteral("kQntShowInfoPanelNotification");

// The image bank and the shape library's Custom group.
inline const QString kQntImageBankReloadNeededNotification =
    QStringLiteral("kQntImageBankReloadNeededNotification");
inline const QString kQntCustomSubgroupReloadNeededNotification =
    QStringLiteral("kQntCustomSubgroupReloadNeededNotification");
// Posted with the object that the inspectors' simple-style actions restyled.
inline const QString kQntUpdateSubGroupItemNotification =
    QStringLiteral("kQntUpdateSubGroupItemNotification");
inline const QString kQntImageBankShowAllImportedImages =
    QStringLiteral("kQntImageBankShowAllImportedImages");
inline const QString kQntImageBankShowCustomImages =
    QStringLiteral("kQntImageBankShowCustomImages");
