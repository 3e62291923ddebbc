// The web page's host: the PC screen on the page's canvas (the text screen as a VGA draws it,
// the graphics screens in its place), a copy of the text screen as plain lines for screen
// readers and tests, the keys, text and mouse of the page, and the speaker through Web Audio.
// The page's script (browser_page.js) keeps the canvas and a queue of the page's events;
// waits and the periodic work give the page its turn, so a waiting program leaves it free.
#pragma once

// Attaches the console, the speaker and the input, and makes the machine's sleeps yield.
void AttachBrowserHost();
// The graphics screens on the same canvas; attached once the source has loaded.
void AttachBrowserGraphics();
