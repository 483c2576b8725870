-- The administrator logins of the pocket routers the device knows, by their Wi-Fi SSID. The
-- installation provisions the rows; the program only reads them.
CREATE TABLE routers_data (
  ssid TEXT PRIMARY KEY,
  admin_login TEXT,
  admin_pass TEXT
);
