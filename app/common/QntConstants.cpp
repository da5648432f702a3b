/*
 * Defines the application's preference keys and notification names as QString constants, matching
 * the identifiers declared in QntConstants.h. The string value, not the C++ identifier, is what
 * gets stored or posted, so changing a value makes it stop matching strings already written under
 * the old one. Most values spell out the identifier exactly, including any leading k. The
 * exceptions are noted where they appear, since they cannot be produced by the self-naming macro
 * the header uses.
 */
#include "app/common/QntConstants.h"

// The value drops the leading k that the identifier carries.
const QString kPreferencePane = QStringLiteral("PreferencePane");
const QString QntDisplayHelpMessagesKey = QStringLiteral("QntDisplayHelpMessagesKey");
const QString QntShowLayersPaletteKey = QStringLiteral("QntShowLayersPaletteKey");
const QString QntContextTextEditorFontSize = QStringLiteral("QntContextTextEditorFontSize");
const QString QntContextTextEditorFontFamily = QStringLiteral("QntContextTextEditorFontFamily");
const QString QntContextTextEditorAlign = QStringLiteral("QntContextTextEditorAlign");
const QString QntContextTextEditorFontBold = QStringLiteral("QntContextTextEditorFontBold");
const QString QntContextTextEditorFontItalic = QStringLiteral("QntContextTextEditorFontItalic");
const QString QntContextTextEditorFontUnderline =
    QStringLiteral("QntContextTextEditorFontUnderline");
const QString QntConnectorTextEditorTextPosition =
    QStringLiteral("QntConnectorTextEditorTextPosition");
const QString QntConnectorTextXOffset = QStringLiteral("QntConnectorTextXOffset");
const QString QntConnectorTextYOffset = QStringLiteral("QntConnectorTextYOffset");
const QString QntConnectorOffsetForPointForTextLayoutWidth =
    QStringLiteral("QntConnectorOffsetForPointForTextLayoutWidth");
const QString QntConnectorOffsetForPointForTextLayoutHeight =
    QStringLiteral("QntConnectorOffsetForPointForTextLayoutHeight");
const QString QntShowScrollBarKey = QStringLiteral("QntShowScrollBarKey");
// The value keeps the identifier's spelling letter for letter; editing it changes the key that is
// looked up.
const QString QntShowStyleSchooserAfterStart = QStringLiteral("QntShowStyleSchooserAfterStart");
const QString QntApplyDefaultsKey = QStringLiteral("QntApplyDefaultsKey");
const QString QntShowBuiltInClipartKey = QStringLiteral("QntShowBuiltInClipartKey");
const QString QntAutoEnlargeKey = QStringLiteral("QntAutoEnlargeKey");
const QString QntFilenameForImagesKey = QStringLiteral("QntFilenameForImagesKey");
const QString QntUseImageInsteadOfPDFKey = QStringLiteral("QntUseImageInsteadOfPDFKey");
const QString QntShowConnectorPopupMenuKey = QStringLiteral("QntShowConnectorPopupMenuKey");
const QString QntHiddenGroupsKey = QStringLiteral("QntHiddenGroupsKey");
const QString QntPaletteBackgroundColorKey = QStringLiteral("QntPaletteBackgroundColorKey");
const QString QntContextTextEditorSaveTextProperties =
    QStringLiteral("QntContextTextEditorSaveTextProperties");
// The value drops the leading k, unlike the view-collapsed keys below, whose values keep it.
const QString kQntLastExportDirectory = QStringLiteral("QntLastExportDirectory");
// Each view-collapsed key below keeps the leading k in its value, exactly as in its identifier.
const QString kQntElementTextViewCollapsed = QStringLiteral("kQntElementTextViewCollapsed");
const QString kQntGeometryViewCollapsed = QStringLiteral("kQntGeometryViewCollapsed");
const QString kQntCustomElementStyleViewCollapsed =
    QStringLiteral("kQntCustomElementStyleViewCollapsed");
const QString kQntNoncustomElementStyleViewCollapsed =
    QStringLiteral("kQntNoncustomElementStyleViewCollapsed");
const QString kQntCustomConnectorStyleViewCollapsed =
    QStringLiteral("kQntCustomConnectorStyleViewCollapsed");
const QString kQntNoncustomConnectorStyleViewCollapsed =
    QStringLiteral("kQntNoncustomConnectorStyleViewCollapsed");
const QString kQntLayersViewCollapsed = QStringLiteral("kQntLayersViewCollapsed");
const QString kQntColorSchemeViewCollapsed = QStringLiteral("kQntColorSchemeViewCollapsed");
const QString kQntLayoutViewCollapsed = QStringLiteral("kQntLayoutViewCollapsed");
const QString kQntTableViewCollapsed = QStringLiteral("kQntTableViewCollapsed");
const QString kQntStyleViewCollapsed = QStringLiteral("kQntStyleViewCollapsed");
const QString kQntSeqViewCollapsed = QStringLiteral("kQntSeqViewCollapsed");
const QString kQntSequenceViewSwitchedOff = QStringLiteral("kQntSequenceViewSwitchedOff");
const QString kQntShowInfoPanelNotification = QStringLiteral("kQntShowInfoPanelNotification");
// The value uses an underscore and no leading k, so it differs from the identifier and has to be
// written out in full.
const QString kDIDizeZoziDefaultQualityModulationFlag =
    QStringLiteral("DIDizeZozi_defaultQualityModulationFlag");
// The value drops the leading k.
const QString kICloudIsAvailable = QStringLiteral("iCloudIsAvailable");
// The value drops the leading k.
const QString kNSApplicationCrashOnExceptions = QStringLiteral("NSApplicationCrashOnExceptions");
// Notification names and image-bank keys from here on keep the leading k in their values.
const QString kQntImageBankReloadNeededNotification =
    QStringLiteral("kQntImageBankReloadNeededNotification");
const QString kQntCustomSubgroupReloadNeededNotification =
    QStringLiteral("kQntCustomSubgroupReloadNeededNotification");
const QString kQntUpdateSubGroupItemNotification =
    QStringLiteral("kQntUpdateSubGroupItemNotification");
const QString kQntImageBankShowAllImportedImages =
    QStringLiteral("kQntImageBankShowAllImportedImages");
const QString kQntImageBankShowCustomImages = QStringLiteral("kQntImageBankShowCustomImages");
