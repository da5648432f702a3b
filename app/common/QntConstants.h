#pragma once

#include <QString>

// The application's own defaults keys and notification names. Each value is the exact string
// stored in the user's preferences or posted on the notification centre; keys and names that
// belong to the drawing framework are in framework/base/VRConstants.h.

// Most keys and names are their own value.
#define QNT_SELF_NAMED_STRING(name) const QString name = QStringLiteral(#name)

// Registered defaults.
inline const QString kPreferencePane = QStringLiteral("PreferencePane");
inline QNT_SELF_NAMED_STRING(QntDisplayHelpMessagesKey);
inline QNT_SELF_NAMED_STRING(QntShowLayersPaletteKey);
inline QNT_SELF_NAMED_STRING(QntContextTextEditorFontSize);
inline QNT_SELF_NAMED_STRING(QntContextTextEditorFontFamily);
inline QNT_SELF_NAMED_STRING(QntContextTextEditorAlign);
inline QNT_SELF_NAMED_STRING(QntContextTextEditorFontBold);
inline QNT_SELF_NAMED_STRING(QntContextTextEditorFontItalic);
inline QNT_SELF_NAMED_STRING(QntContextTextEditorFontUnderline);
inline QNT_SELF_NAMED_STRING(QntConnectorTextEditorTextPosition);
inline QNT_SELF_NAMED_STRING(QntConnectorTextXOffset);
inline QNT_SELF_NAMED_STRING(QntConnectorTextYOffset);
inline QNT_SELF_NAMED_STRING(QntConnectorOffsetForPointForTextLayoutWidth);
inline QNT_SELF_NAMED_STRING(QntConnectorOffsetForPointForTextLayoutHeight);
inline QNT_SELF_NAMED_STRING(QntShowScrollBarKey);
inline QNT_SELF_NAMED_STRING(QntShowStyleSchooserAfterStart);
inline QNT_SELF_NAMED_STRING(QntApplyDefaultsKey);
inline QNT_SELF_NAMED_STRING(QntShowBuiltInClipartKey);
inline QNT_SELF_NAMED_STRING(QntAutoEnlargeKey);
inline QNT_SELF_NAMED_STRING(QntFilenameForImagesKey);
inline QNT_SELF_NAMED_STRING(QntUseImageInsteadOfPDFKey);
inline QNT_SELF_NAMED_STRING(QntShowConnectorPopupMenuKey);
inline QNT_SELF_NAMED_STRING(QntHiddenGroupsKey);
inline QNT_SELF_NAMED_STRING(QntPaletteBackgroundColorKey);
inline QNT_SELF_NAMED_STRING(QntContextTextEditorSaveTextProperties);
inline QNT_SELF_NAMED_STRING(kQntElementTextViewCollapsed);
inline QNT_SELF_NAMED_STRING(kQntGeometryViewCollapsed);
inline QNT_SELF_NAMED_STRING(kQntCustomElementStyleViewCollapsed);
inline QNT_SELF_NAMED_STRING(kQntNoncustomElementStyleViewCollapsed);
inline QNT_SELF_NAMED_STRING(kQntCustomConnectorStyleViewCollapsed);
inline QNT_SELF_NAMED_STRING(kQntNoncustomConnectorStyleViewCollapsed);
inline QNT_SELF_NAMED_STRING(kQntLayersViewCollapsed);
inline QNT_SELF_NAMED_STRING(kQntColorSchemeViewCollapsed);
inline QNT_SELF_NAMED_STRING(kQntLayoutViewCollapsed);
inline QNT_SELF_NAMED_STRING(kQntTableViewCollapsed);
inline QNT_SELF_NAMED_STRING(kQntStyleViewCollapsed);
inline QNT_SELF_NAMED_STRING(kQntSeqViewCollapsed);
inline QNT_SELF_NAMED_STRING(kQntSequenceViewSwitchedOff);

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
inline QNT_SELF_NAMED_STRING(kQntShowInfoPanelNotification);

// The image bank and the shape library's Custom group.
inline QNT_SELF_NAMED_STRING(kQntImageBankReloadNeededNotification);
inline QNT_SELF_NAMED_STRING(kQntCustomSubgroupReloadNeededNotification);
// Posted with the object that the inspectors' simple-style actions restyled.
inline QNT_SELF_NAMED_STRING(kQntUpdateSubGroupItemNotification);
inline QNT_SELF_NAMED_STRING(kQntImageBankShowAllImportedImages);
inline QNT_SELF_NAMED_STRING(kQntImageBankShowCustomImages);
