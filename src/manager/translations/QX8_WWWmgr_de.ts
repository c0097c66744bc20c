<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>TfrmQXsmtpMGR</name>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="23"/>
        <source>&quot;Quirolex &quot;WWW Search&quot; Server&quot; Manager</source>
        <translation>Verwaltung des Servers „Quirolex WWW Search“</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="27"/>
        <source>Catalogue copy: none</source>
        <translation>Katalogkopie: keine</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="35"/>
        <source>Catalogue copy: 1 title</source>
        <translation>Katalogkopie: 1 Titel</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="36"/>
        <source>Catalogue copy: %1 titles</source>
        <translation>Katalogkopie: %1 Titel</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="40"/>
        <source>%1, fetching the whole catalogue: record %2 of about %3</source>
        <translation>%1, ganzer Katalog wird geholt: Datensatz %2 von etwa %3</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="42"/>
        <source>%1, fetching the whole catalogue: record %2</source>
        <translation>%1, ganzer Katalog wird geholt: Datensatz %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="43"/>
        <source>%1, whole catalogue as of %2</source>
        <translation>%1, ganzer Katalog, Stand %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="45"/>
        <source>%1, newest %2</source>
        <translation>%1, neuester vom %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="57"/>
        <source>Plain HTTP (no certificate set)</source>
        <translation>Einfaches HTTP (kein Zertifikat gewählt)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="58"/>
        <source>HTTPS not used: a key file is set but no certificate file</source>
        <translation>Kein HTTPS: Eine Schlüsseldatei ist gewählt, aber keine Zertifikatsdatei</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="59"/>
        <source>HTTPS not used: a certificate file is set but no key file</source>
        <translation>Kein HTTPS: Eine Zertifikatsdatei ist gewählt, aber keine Schlüsseldatei</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="60"/>
        <source>HTTPS with a certificate for %1, valid until %2</source>
        <translation>HTTPS mit einem Zertifikat für %1, gültig bis %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="62"/>
        <source>HTTPS with a certificate for %1, valid until %2 (the key is readable by the service only)</source>
        <translation>HTTPS mit einem Zertifikat für %1, gültig bis %2 (nur der Dienst kann den Schlüssel lesen)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="68"/>
        <source>HTTPS not used, the service will not start: %1</source>
        <translation>Kein HTTPS, der Dienst wird nicht starten: %1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="84"/>
        <source>PEM files (*.pem *.crt *.key);;All files (*)</source>
        <translation>PEM-Dateien (*.pem *.crt *.key);;Alle Dateien (*)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="101"/>
        <source>The settings are NOT valid<byte value="xd"/><byte value="xd"/>Please adjust before saving</source>
        <translation>Die Einstellungen sind NICHT gültig<byte value="xd"/><byte value="xd"/>Bitte vor dem Speichern korrigieren</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="110"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved<byte value="xd"/><byte value="xd"/>and the Service restarted</source>
        <translation>Dienst: QX8_WWWservice<byte value="xd"/><byte value="xd"/>Die Einstellungen wurden gespeichert<byte value="xd"/><byte value="xd"/>und der Dienst neu gestartet</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="258"/>
        <source>Save Settings and Restart the Service</source>
        <translation>Einstellungen speichern und Dienst neu starten</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="261"/>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="263"/>
        <source>Save the settings without restarting the service</source>
        <translation>Einstellungen speichern, ohne den Dienst neu zu starten</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="277"/>
        <source>Quirolex Server ...</source>
        <translation>Quirolex-Server ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="278"/>
        <source>Host</source>
        <translation>Host</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="278"/>
        <source>(IP or DNS name)</source>
        <translation>(IP-Adresse oder DNS-Name)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="279"/>
        <source>IP or DNS name</source>
        <translation>IP-Adresse oder DNS-Name</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="280"/>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="280"/>
        <source>(Default 16001)</source>
        <translation>(Standard 16001)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="284"/>
        <source>Web Server ...</source>
        <translation>Webserver ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="285"/>
        <source>Web Server Listening Port</source>
        <translation>Port des Webservers</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="285"/>
        <source>(Default 8181)</source>
        <translation>(Standard 8181)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="286"/>
        <source>Web Server &quot;Root&quot; Folder</source>
        <translation>Stammordner des Webservers</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="289"/>
        <source>Select the folder used as the &quot;Web Root&quot;</source>
        <translation>Ordner wählen, der als Web-Stammordner dient</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="302"/>
        <source>HTTPS ...</source>
        <translation>HTTPS ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="328"/>
        <source>Web Search Parameters ...</source>
        <translation>Einstellungen der Websuche ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="329"/>
        <source>Max Results Returned</source>
        <translation>Höchstzahl der Treffer</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="329"/>
        <source>(Default 100)</source>
        <translation>(Standard 100)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="330"/>
        <source>Hide LOST resources</source>
        <translation>VERLORENE Medien ausblenden</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="331"/>
        <source>Hide ORDERED resources</source>
        <translation>BESTELLTE Medien ausblenden</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="336"/>
        <source>Searchable Collections</source>
        <translation>Durchsuchte Bestände</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="367"/>
        <source>The folders below %1 could NOT be created<byte value="xd"/><byte value="xd"/>%2</source>
        <translation>Die Ordner unter %1 konnten NICHT angelegt werden<byte value="xd"/><byte value="xd"/>%2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="398"/>
        <source>The settings could NOT be read<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>Die Einstellungen konnten NICHT gelesen werden<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="467"/>
        <source>Select folder to monitor</source>
        <translation>Ordner wählen</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="500"/>
        <source>The settings could NOT be saved<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>Die Einstellungen konnten NICHT gespeichert werden<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="521"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved.<byte value="xd"/><byte value="xd"/>The service was not restarted: it keeps its present settings until it is restarted (&quot;Save and restart&quot;).</source>
        <translation>Dienst : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Die Einstellungen wurden gespeichert.<byte value="xd"/><byte value="xd"/>Der Dienst wurde nicht neu gestartet: Er behält seine bisherigen Einstellungen, bis er neu gestartet wird („Speichern und neu starten“).</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="256"/>
        <source>Save and restart</source>
        <translation>Speichern und neu starten</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="456"/>
        <source>not a whole number</source>
        <translation>keine ganze Zahl</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="457"/>
        <source>must be from %1 to %2</source>
        <translation>muss zwischen %1 und %2 liegen</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="308"/>
        <source>none: plain HTTP</source>
        <translation>keins: einfaches HTTP</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="319"/>
        <source>Certificate</source>
        <translation>Zertifikat</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="320"/>
        <source>Key</source>
        <translation>Schlüssel</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="319"/>
        <source>Select the certificate file (PEM, full chain)</source>
        <translation>Zertifikatsdatei wählen (PEM, ganze Kette)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="93"/>
        <source>not installed</source>
        <translation>nicht installiert</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="93"/>
        <source>stopped</source>
        <translation>angehalten</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="94"/>
        <source>starting</source>
        <translation>wird gestartet</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="94"/>
        <source>stopping</source>
        <translation>wird angehalten</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="95"/>
        <source>running</source>
        <translation>läuft</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="95"/>
        <source>resuming</source>
        <translation>wird fortgesetzt</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="96"/>
        <source>pausing</source>
        <translation>wird pausiert</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="96"/>
        <source>paused</source>
        <translation>pausiert</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="98"/>
        <source>Quirolex WWW Search: %1</source>
        <translation>Quirolex WWW Search: %1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="122"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service was NOT restarted: you are not allowed to stop or start it.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>It keeps the old settings until it is restarted. Ask someone who may (root) to restart it, or open this window as a member of the quirolex group.</source>
        <translation>Dienst : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Die Einstellungen wurden gespeichert, aber der Dienst wurde NICHT neu gestartet: Sie dürfen ihn weder beenden noch starten.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Er behält die alten Einstellungen, bis er neu gestartet wird. Bitten Sie jemanden, der das darf (root), ihn neu zu starten, oder öffnen Sie dieses Fenster als Mitglied der Gruppe quirolex.</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="129"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service could NOT be stopped, so it still uses the old settings.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Restart it by hand (sudo systemctl restart QX8_WWWservice) and it will use the new settings.</source>
        <translation>Dienst : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Die Einstellungen wurden gespeichert, aber der Dienst konnte NICHT beendet werden und verwendet noch die alten Einstellungen.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Starten Sie ihn von Hand neu (sudo systemctl restart QX8_WWWservice), dann verwendet er die neuen Einstellungen.</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="134"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service did NOT start again: the catalogue is off.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Check the web port (another program may use it) and the HTTPS files, then press &quot;Save and restart&quot; again.</source>
        <translation>Dienst : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Die Einstellungen wurden gespeichert, aber der Dienst ist NICHT wieder gestartet: Der Katalog ist nicht erreichbar.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Prüfen Sie den Web-Port (vielleicht belegt ihn ein anderes Programm) und die HTTPS-Dateien und klicken Sie dann erneut auf „Speichern und neu starten“.</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="320"/>
        <source>Select the private key file (PEM)</source>
        <translation>Datei des privaten Schlüssels wählen (PEM)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="474"/>
        <source>Select the certificate file</source>
        <translation>Zertifikatsdatei wählen</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="481"/>
        <source>Select the key file</source>
        <translation>Schlüsseldatei wählen</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="113"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved.<byte value="xd"/><byte value="xd"/>The service is not installed on this computer, so it was not restarted. Install the quirolex-www package (or start QX8_WWW) and it will use the new settings.</source>
        <translation>Dienst : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Die Einstellungen wurden gespeichert.<byte value="xd"/><byte value="xd"/>Der Dienst ist auf diesem Computer nicht installiert und wurde daher nicht neu gestartet. Installieren Sie das Paket quirolex-www (oder starten Sie QX8_WWW), dann verwendet er die neuen Einstellungen.</translation>
    </message>
</context>
</TS>
