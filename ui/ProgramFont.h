#pragma once

/**
 * Makes the font the windows are laid out for the application's font: Liberation Sans at
 * 11 pixels, carried inside the program, so that captions fit their controls on any desktop
 * whatever fonts it has.
 */
void applyProgramFont();
