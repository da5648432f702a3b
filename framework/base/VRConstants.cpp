/*
 * Defines the program's shared string constants: names of notifications, keys, type strings and
 * tool names, each a namespace-scope const QString built with QStringLiteral. QStringLiteral lays
 * the UTF-16 text down at compile time, so building a constant allocates nothing for its text, and
 * copies share that data. A QString is not a literal type, so each constant is still constructed
 * during dynamic initialization. Code run from another file's static initializers cannot count on
 * these being built yet, because the order of initialization across files is unspecified.
 */
#include "framework/base/VRConstants.h"

// Most values spell out the variable's own name. Renaming the variable in code leaves the compared
// text unchanged, while editing the text changes every match made on it.
const QString kVRLayerSelectionDidChange = QStringLiteral("kVRLayerSelectionDidChange");
const QString kVRDrawingActiveLayerDidChange = QStringLiteral("kVRDrawingActiveLayerDidChange");
const QString kVRLayerGroupDidAddLayer = QStringLiteral("kVRLayerGroupDidAddLayer");
const QString kVRLayerGroupDidRemoveLayer = QStringLiteral("kVRLayerGroupDidRemoveLayer");
const QString kVRLayerGroupDidReorderLayers = QStringLiteral("kVRLayerGroupDidReorderLayers");
const QString kVRLayerVisibleStateDidChange = QStringLiteral("kVRLayerVisibleStateDidChange");
const QString kVRLayerLockStateDidChange = QStringLiteral("kVRLayerLockStateDidChange");
const QString kVRDrawingUnitsDidChange = QStringLiteral("kVRDrawingUnitsDidChange");
const QString kVRDrawingViewDidChangeScale = QStringLiteral("kVRDrawingViewDidChangeScale");
// The text is matched exactly, case included. Names with and without the Notification suffix are
// different strings, so the suffix cannot be added or dropped on one side of a comparison only.
const QString kVRDidChangeToolNotification = QStringLiteral("kVRDidChangeToolNotification");
const QString kVRDrawingToolWasRegisteredNotification =
    QStringLiteral("kVRDrawingToolWasRegisteredNotification");
const QString kVRDrawableDidChangeNotification = QStringLiteral("kVRDrawableDidChangeNotification");
const QString kVRDrawingRefusedChangeNotification =
    QStringLiteral("kVRDrawingRefusedChangeNotification");
// Paired Will and Did names differ only in that word. A listener matching on the text gets only
// the one it names, never both.
const QString kVRDrawableStyleWillBeDetachedNotification =
    QStringLiteral("kVRDrawableStyleWillBeDetachedNotification");
const QString kVRStyleDidChangeNotification = QStringLiteral("kVRStyleDidChangeNotification");
const QString kVRStyleNameChangedNotification = QStringLiteral("kVRStyleNameChangedNotification");
const QString kVRStyleRegistryDidFlagPossibleUIChange =
    QStringLiteral("kVRStyleRegistryDidFlagPossibleUIChange");
// The gradient names put Notification right after the prefix, unlike the names above that end with
// it. A string built on the other pattern would not match these values.
const QString kVRNotificationGradientWillAddColorStop =
    QStringLiteral("kVRNotificationGradientWillAddColorStop");
const QString kVRNotificationGradientDidAddColorStop =
    QStringLiteral("kVRNotificationGradientDidAddColorStop");
const QString kVRNotificationGradientWillRemoveColorStop =
    QStringLiteral("kVRNotificationGradientWillRemoveColorStop");
const QString kVRNotificationGradientDidRemoveColorStop =
    QStringLiteral("kVRNotificationGradientDidRemoveColorStop");
// From here the prefix in both the variable names and their text is kQnt rather than kVR. The
// prefix is part of the compared text, so the two families never match each other.
const QString kQntUndoRedoChangedNotification = QStringLiteral("kQntUndoRedoChangedNotification");
const QString kQntDrawingDestroyedNotification = QStringLiteral("kQntDrawingDestroyedNotification");
const QString kQntDocumentStateRestoredNotification =
    QStringLiteral("kQntDocumentStateRestoredNotification");
const QString kQntShapeInfoUpdated = QStringLiteral("kQntShapeInfoUpdated");
const QString kQntElementMovedNotification = QStringLiteral("kQntElementMovedNotification");
const QString kQntElementRightMouseUpNotification =
    QStringLiteral("kQntElementRightMouseUpNotification");
const QString kQntConnectorRightMouseUpNotification =
    QStringLiteral("kQntConnectorRightMouseUpNotification");
const QString kQntMultipleChangeStyleModeSelected =
    QStringLiteral("kQntMultipleChangeStyleModeSelected");
const QString kQntDidCreateConnectorNotification =
    QStringLiteral("kQntDidCreateConnectorNotification");
const QString kQntShowTextEditorNotification = QStringLiteral("kQntShowTextEditorNotification");
const QString kQntShowContextObjectPropertiesNotification =
    QStringLiteral("kQntShowContextObjectPropertiesNotification");
const QString kQntInlineEditingStartedNotification =
    QStringLiteral("kQntInlineEditingStartedNotification");
const QString kQntHighlightChangedNotification = QStringLiteral("kQntHighlightChangedNotification");
const QString kQntNoHighlightNotification = QStringLiteral("kQntNoHighlightNotification");
const QString kQntTextCellSelectionChangedNotification =
    QStringLiteral("kQntTextCellSelectionChangedNotification");
const QString kQntTextCellChangedNotification = QStringLiteral("kQntTextCellChangedNotification");
const QString kQntUpdateTextEditorControlsNotification =
    QStringLiteral("kQntUpdateTextEditorControlsNotification");
const QString kQntCloseAttachedTextEditorNotification =
    QStringLiteral("kQntCloseAttachedTextEditorNotification");
const QString kQntCloseAttachedWindowsWithKindNotification =
    QStringLiteral("kQntCloseAttachedWindowsWithKindNotification");
const QString kQntStyleShouldBeAppliedNotification =
    QStringLiteral("kQntStyleShouldBeAppliedNotification");
const QString kQntStyleShouldBeCopiedNotification =
    QStringLiteral("kQntStyleShouldBeCopiedNotification");
const QString kQntSaveElementDefaultsNotification =
    QStringLiteral("kQntSaveElementDefaultsNotification");
const QString kQntApplyElementDefaultsNotification =
    QStringLiteral("kQntApplyElementDefaultsNotification");
const QString kQntResetDefaultsForElementNotification =
    QStringLiteral("kQntResetDefaultsForElementNotification");
const QString kQntResetDefaultsForCurrentOnlyElementNotification =
    QStringLiteral("kQntResetDefaultsForCurrentOnlyElementNotification");
const QString kQntSaveConnectorDefaultsNotification =
    QStringLiteral("kQntSaveConnectorDefaultsNotification");
const QString kQntApplyConnectorDefaultsNotification =
    QStringLiteral("kQntApplyConnectorDefaultsNotification");
const QString kQntResetDefaultsForConnectorNotification =
    QStringLiteral("kQntResetDefaultsForConnectorNotification");
const QString kQntResetDefaultsForCurrentOnlyConnectorNotification =
    QStringLiteral("kQntResetDefaultsForCurrentOnlyConnectorNotification");
const QString kQntElementWillBeAddedToImageBankNotification =
    QStringLiteral("kQntElementWillBeAddedToImageBankNotification");
const QString kQntElementAddedToImageBankNotification =
    QStringLiteral("kQntElementAddedToImageBankNotification");
const QString kQntCloseAttachedWindowsNotification =
    QStringLiteral("kQntCloseAttachedWindowsNotification");
const QString kQntHideInfoPanelNotification = QStringLiteral("kQntHideInfoPanelNotification");
const QString kQntElementAddedToLayerNotification =
    QStringLiteral("kQntElementAddedToLayerNotification");
// Keys sit beside notification names with nothing in this file telling them apart. All are plain
// QStrings of one type, so passing one where the other is meant compiles without complaint.
const QString kVRDrawingSnapToGridUserDefault = QStringLiteral("kVRDrawingSnapToGridUserDefault");
const QString kQntElementTableLeftRightCellPadding =
    QStringLiteral("kQntElementTableLeftRightCellPadding");
const QString kQntElementTableTopBottomCellPadding =
    QStringLiteral("kQntElementTableTopBottomCellPadding");
const QString kQntElementRightLeftPaddingCoef = QStringLiteral("kQntElementRightLeftPaddingCoef");
const QString kQntElementTopBottomPaddingCoef = QStringLiteral("kQntElementTopBottomPaddingCoef");
// These names drop the leading k in both the variable and its text, so the text still equals the
// variable name.
const QString QntElementScaleKey = QStringLiteral("QntElementScaleKey");
const QString QntGlobalAutosizeElementsKey = QStringLiteral("QntGlobalAutosizeElementsKey");
const QString QntAllowAutosizeToMinSizeKey = QStringLiteral("QntAllowAutosizeToMinSizeKey");
const QString QntShapeAutosizeKey = QStringLiteral("QntShapeAutosizeKey");
const QString QntSeqMinEntityWidthKey = QStringLiteral("QntSeqMinEntityWidthKey");
const QString QntSeqMinEntityHeightKey = QStringLiteral("QntSeqMinEntityHeightKey");
const QString QntSeqPaddingLeftKey = QStringLiteral("QntSeqPaddingLeftKey");
const QString QntSeqPaddingTopKey = QStringLiteral("QntSeqPaddingTopKey");
const QString QntSeqContainerMarginKey = QStringLiteral("QntSeqContainerMarginKey");
const QString QntSeqContainerLedgeKey = QStringLiteral("QntSeqContainerLedgeKey");
const QString QntSeqFontNameKey = QStringLiteral("QntSeqFontNameKey");
const QString QntSeqFontSizeKey = QStringLiteral("QntSeqFontSizeKey");
// The variable's name is split over two lines only for width. The value is still the whole name as
// one string.
const QString QntDrawBorderLinesOnSlideInfoLayerKey =
    QStringLiteral("QntDrawBorderLinesOnSlideInfoLayerKey");
const QString QntSlideCaptionPlacementKey = QStringLiteral("QntSlideCaptionPlacementKey");
const QString QntPaperSizePresetKey = QStringLiteral("QntPaperSizePresetKey");
// These values again repeat their variable names. Any value compared against them has to carry the
// same k prefix and letter case.
const QString kQntDefaultDocument = QStringLiteral("kQntDefaultDocument");
const QString kQntDefaultDocumentShowGrid = QStringLiteral("kQntDefaultDocumentShowGrid");
const QString kQntLastFolderForInsertingImage = QStringLiteral("kQntLastFolderForInsertingImage");
// This one keeps the kVR prefix among the kQnt keys around it. The text follows the variable's
// prefix, not its neighbours'.
const QString kVRExportPropertiesResolution = QStringLiteral("kVRExportPropertiesResolution");
const QString kQntCropExportedFile = QStringLiteral("kQntCropExportedFile");
const QString kQntPNGAlpha = QStringLiteral("kQntPNGAlpha");
const QString kQntTIFFAlpha = QStringLiteral("kQntTIFFAlpha");
const QString kQntFileType = QStringLiteral("kQntFileType");
const QString kQntExportedWidth = QStringLiteral("kQntExportedWidth");
const QString kQntExportedHeight = QStringLiteral("kQntExportedHeight");
// The old and new keys differ only in Old and New, so the two stay distinct strings.
const QString kVRDrawableOldStyleKey = QStringLiteral("kVRDrawableOldStyleKey");
const QString kVRDrawableNewStyleKey = QStringLiteral("kVRDrawableNewStyleKey");

// Here the text is not the variable's name. The variables carry the kVR prefix while their text
// carries an NS prefix, so searching the code for the variable's name as text will not find the
// value. Match on the value.
const QString kVRUndoManagerDidUndoChangeNotification =
    QStringLiteral("NSUndoManagerDidUndoChangeNotification");
const QString kVRUndoManagerDidRedoChangeNotification =
    QStringLiteral("NSUndoManagerDidRedoChangeNotification");
const QString kVRUndoManagerWillUndoChangeNotification =
    QStringLiteral("NSUndoManagerWillUndoChangeNotification");
const QString kVRUndoManagerWillRedoChangeNotification =
    QStringLiteral("NSUndoManagerWillRedoChangeNotification");
// Back to values equal to their names. Only this group and the image ones below mix the kVK and
// kNS prefixes into this file.
const QString kQntEnableInlineEditor = QStringLiteral("kQntEnableInlineEditor");
const QString kVKExportedFileURL = QStringLiteral("kVKExportedFileURL");
const QString kVKIncludeGridInExportedFile = QStringLiteral("kVKIncludeGridInExportedFile");
// The variable has a leading k that its text lacks, and the same holds for the next three. Code
// comparing against the value must use the text without it.
const QString kNSImageCompressionFactor = QStringLiteral("NSImageCompressionFactor");
const QString kNSImageProgressive = QStringLiteral("NSImageProgressive");
const QString kNSImageInterlaced = QStringLiteral("NSImageInterlaced");
const QString kNSImageCompressionMethod = QStringLiteral("NSImageCompressionMethod");
// The variable ends in Key but its text does not. The same holds for the two constants below.
const QString kVRObjectStorageClassKey = QStringLiteral("VRObjectStorageClass");
const QString kVRDefaultSelectionChangesAreUndoableKey =
    QStringLiteral("VRDefaultSelectionChangesAreUndoable");
const QString kVRShowSmartGuidesKey = QStringLiteral("VRShowSmartGuides");
// These values take the type/subtype form of MIME types, with an x- subtype. Data tagged under one
// of these strings is only matched by the identical string, so changing the text cuts off data
// tagged with the old one.
const QString kVRDrawableObjectPasteboardType =
    QStringLiteral("application/x-quintora-drawable-objects");
const QString kVRPasteboardInfoType = QStringLiteral("application/x-quintora-pasteboard-info");
const QString kVRRasterizerPasteboardType = QStringLiteral("application/x-quintora-renderer");
const QString kQntImageBankDragPasteboardType =
    QStringLiteral("application/x-quintora-imagebank-ids");
// Unlike the type strings just above, this value is a plain identifier equal to its variable's
// name, not in type/subtype form.
const QString kVRTableRowInternalDragPasteboardType =
    QStringLiteral("kVRTableRowInternalDragPasteboardType");
// From here the values are readable phrases with spaces, and their text does not follow the
// variable names. Changing a phrase changes the text matched wherever it is compared.
const QString kVRDrawingDocumentType = QStringLiteral("Quintora Drawing");
const QString kVRDefaultCategoryName = QStringLiteral("All Styles");
// The tool names are distinct from each other. Two tools given the same text could not be told
// apart by any lookup keyed on that text.
const QString kVRSelectToolName = QStringLiteral("Select");
const QString kVRQntConnectorToolName = QStringLiteral("Connector");
const QString kVRQntDoubleTextConnectorToolName = QStringLiteral("Double Text Connector");
const QString kVRQntUMLSequenceConnectorToolName = QStringLiteral("UML Sequence Connector");
const QString kVRQntSelectStickySpotToolName = QStringLiteral("Select Sticky Spot");
const QString kVRStandardZoomToolName = QStringLiteral("Zoom");
// This value differs from the Zoom tool's only by the added word Out, so the two stay separate
// keys.
const QString kVRQntStandardZoomOutToolName = QStringLiteral("Zoom Out");
