# The layers of src/: for each folder, the folders its code may include, lowest first. Each
# folder's library links exactly these (as halvex_<folder>, besides outside libraries and its
# own parts); tests/layers checks both the includes and the links against this table.
set(HALVEX_LAYERS platform models charts localization link sim protocol service pages report launch cli ui)
set(HALVEX_LAYER_platform "")
set(HALVEX_LAYER_models platform)
set(HALVEX_LAYER_charts platform)
set(HALVEX_LAYER_localization platform)
set(HALVEX_LAYER_link models platform)
set(HALVEX_LAYER_sim models platform)
set(HALVEX_LAYER_protocol link models platform)
set(HALVEX_LAYER_service protocol charts localization link models platform)
set(HALVEX_LAYER_pages service localization protocol link models platform)
set(HALVEX_LAYER_report pages localization platform)
set(HALVEX_LAYER_launch sim localization models platform)
set(HALVEX_LAYER_cli report pages launch service protocol link models platform)
set(HALVEX_LAYER_ui report pages launch localization platform)
# Only the desktop program speaks Qt.
set(HALVEX_QT_FOLDERS ui)
