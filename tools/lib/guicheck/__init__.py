"""The checks of tools/gui_check: the engine's options through PolyGlot (options), an XBoard match
under Xvfb (match) whose games are replayed (games, chess, xboard_log), and XBoard's settings
dialogs (dialogs); screen holds the X display, XBoard's start and the screenshots."""
