# The libraries' layers. A library may link only what its line allows, and
# only the libraries marked "gui" may link GTK or WebKit. The check runs at
# configure time, so an upward link fails the build before anything compiles.
#
# Each entry: <library> <gui|nogui> <libraries it may link...>
set(TV_LAYERS
  "tv_base nogui"
  "tv_reactive nogui tv_base"
  "tv_desktop gui tv_reactive tv_base"
  "tv_app nogui tv_base"
  "tv_media nogui tv_app tv_base"
  "tv_clips nogui tv_media tv_app tv_base"
  "tv_render nogui tv_clips tv_media tv_app tv_base"
  "tv_native_player nogui tv_clips tv_media tv_app tv_base"
  "tv_native_player_gtk gui tv_native_player tv_clips tv_media tv_app tv_desktop tv_reactive tv_base"
  "tv_ui gui tv_native_player_gtk tv_native_player tv_render tv_clips tv_media tv_app tv_desktop tv_reactive tv_base"
)
