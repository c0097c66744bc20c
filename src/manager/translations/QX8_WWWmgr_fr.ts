<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>TfrmQXsmtpMGR</name>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="21"/>
        <source>&quot;Quirolex &quot;WWW Search&quot; Server&quot; Manager</source>
        <translation>Gestionnaire du serveur « Quirolex WWW Search »</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="52"/>
        <source>The settings are NOT valid<byte value="xd"/><byte value="xd"/>Please adjust before saving</source>
        <translation>Les réglages ne sont PAS valides<byte value="xd"/><byte value="xd"/>Corrigez-les avant d&apos;enregistrer</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="61"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved<byte value="xd"/><byte value="xd"/>and the Service restarted</source>
        <translation>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Les réglages ont été enregistrés<byte value="xd"/><byte value="xd"/>et le service a redémarré</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="209"/>
        <source>Save Settings and Restart the Service</source>
        <translation>Enregistrer les réglages et redémarrer le service</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="212"/>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="214"/>
        <source>Save the settings without restarting the service</source>
        <translation>Enregistrer les réglages sans redémarrer le service</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="228"/>
        <source>Quirolex Server ...</source>
        <translation>Serveur Quirolex ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="229"/>
        <source>Host</source>
        <translation>Hôte</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="229"/>
        <source>(IP or DNS name)</source>
        <translation>(adresse IP ou nom DNS)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="230"/>
        <source>IP or DNS name</source>
        <translation>Adresse IP ou nom DNS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="231"/>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="231"/>
        <source>(Default 16001)</source>
        <translation>(16001 par défaut)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="235"/>
        <source>Web Server ...</source>
        <translation>Serveur web ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="236"/>
        <source>Web Server Listening Port</source>
        <translation>Port d&apos;écoute du serveur web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="236"/>
        <source>(Default 8181)</source>
        <translation>(8181 par défaut)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="237"/>
        <source>Web Server &quot;Root&quot; Folder</source>
        <translation>Dossier « racine » du serveur web</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="240"/>
        <source>Select the folder used as the &quot;Web Root&quot;</source>
        <translation>Choisir le dossier utilisé comme « racine web »</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="279"/>
        <source>Web Search Parameters ...</source>
        <translation>Paramètres de la recherche web ...</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="280"/>
        <source>Max Results Returned</source>
        <translation>Nombre maximal de résultats</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="280"/>
        <source>(Default 100)</source>
        <translation>(100 par défaut)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="281"/>
        <source>Hide LOST resources</source>
        <translation>Masquer les documents PERDUS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="282"/>
        <source>Hide ORDERED resources</source>
        <translation>Masquer les documents COMMANDÉS</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="287"/>
        <source>Searchable Collections</source>
        <translation>Fonds interrogés</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="318"/>
        <source>The folders below %1 could NOT be created<byte value="xd"/><byte value="xd"/>%2</source>
        <translation>Les dossiers sous %1 n&apos;ont PAS pu être créés<byte value="xd"/><byte value="xd"/>%2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="349"/>
        <source>The settings could NOT be read<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>Les réglages n&apos;ont PAS pu être lus<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="418"/>
        <source>Select folder to monitor</source>
        <translation>Choisir le dossier</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="451"/>
        <source>The settings could NOT be saved<byte value="xd"/><byte value="xd"/>%1</source>
        <translation>Les réglages n&apos;ont PAS pu être enregistrés<byte value="xd"/><byte value="xd"/>%1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="472"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved.<byte value="xd"/><byte value="xd"/>The service was not restarted: it keeps its present settings until it is restarted (&quot;Save and restart&quot;).</source>
        <translation>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Les réglages ont été enregistrés.<byte value="xd"/><byte value="xd"/>Le service n&apos;a pas été redémarré : il garde ses réglages actuels jusqu&apos;à son redémarrage (« Enregistrer et redémarrer »).</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="207"/>
        <source>Save and restart</source>
        <translation>Enregistrer et redémarrer</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="407"/>
        <source>not a whole number</source>
        <translation>pas un nombre entier</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="408"/>
        <source>must be from %1 to %2</source>
        <translation>doit être entre %1 et %2</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="259"/>
        <source>none: plain HTTP</source>
        <translation>aucun : HTTP simple</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="270"/>
        <source>Certificate</source>
        <translation>Certificat</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="271"/>
        <source>Key</source>
        <translation>Clé</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="270"/>
        <source>Select the certificate file (PEM, full chain)</source>
        <translation>Choisir le fichier du certificat (PEM, chaîne complète)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="44"/>
        <source>not installed</source>
        <translation>non installé</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="44"/>
        <source>stopped</source>
        <translation>arrêté</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="45"/>
        <source>starting</source>
        <translation>démarrage en cours</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="45"/>
        <source>stopping</source>
        <translation>arrêt en cours</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="46"/>
        <source>running</source>
        <translation>en marche</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="46"/>
        <source>resuming</source>
        <translation>reprise en cours</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="47"/>
        <source>pausing</source>
        <translation>mise en pause</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="47"/>
        <source>paused</source>
        <translation>en pause</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="49"/>
        <source>Quirolex WWW Search: %1</source>
        <translation>Quirolex WWW Search : %1</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="73"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service was NOT restarted: you are not allowed to stop or start it.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>It keeps the old settings until it is restarted. Ask someone who may (root) to restart it, or open this window as a member of the quirolex group.</source>
        <translation>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Les réglages ont été enregistrés, mais le service n&apos;a PAS été redémarré : vous n&apos;avez pas le droit de l&apos;arrêter ni de le démarrer.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Il garde les anciens réglages jusqu&apos;à son redémarrage. Demandez à quelqu&apos;un qui en a le droit (root) de le redémarrer, ou ouvrez cette fenêtre en tant que membre du groupe quirolex.</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="80"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service could NOT be stopped, so it still uses the old settings.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Restart it by hand (sudo systemctl restart QX8_WWWservice) and it will use the new settings.</source>
        <translation>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Les réglages ont été enregistrés, mais le service n&apos;a PAS pu être arrêté : il utilise encore les anciens réglages.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Redémarrez-le à la main (sudo systemctl restart QX8_WWWservice) et il utilisera les nouveaux réglages.</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="85"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved, but the service did NOT start again: the catalogue is off.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Check the web port (another program may use it) and the HTTPS files, then press &quot;Save and restart&quot; again.</source>
        <translation>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Les réglages ont été enregistrés, mais le service n&apos;a PAS redémarré : le catalogue est hors ligne.<byte value="xd"/><byte value="xd"/>%1<byte value="xd"/><byte value="xd"/>Vérifiez le port web (un autre programme l&apos;utilise peut-être) et les fichiers HTTPS, puis cliquez de nouveau sur « Enregistrer et redémarrer ».</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="271"/>
        <source>Select the private key file (PEM)</source>
        <translation>Choisir le fichier de la clé privée (PEM)</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="425"/>
        <source>Select the certificate file</source>
        <translation>Choisir le fichier du certificat</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="432"/>
        <source>Select the key file</source>
        <translation>Choisir le fichier de la clé</translation>
    </message>
    <message>
        <location filename="../QXwwwMGR_main.cpp" line="64"/>
        <source>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>The settings have been saved.<byte value="xd"/><byte value="xd"/>The service is not installed on this computer, so it was not restarted. Install the quirolex-www package (or start QX8_WWW) and it will use the new settings.</source>
        <translation>Service : QX8_WWWservice<byte value="xd"/><byte value="xd"/>Les réglages ont été enregistrés.<byte value="xd"/><byte value="xd"/>Le service n&apos;est pas installé sur cet ordinateur, il n&apos;a donc pas été redémarré. Installez le paquet quirolex-www (ou lancez QX8_WWW) et il utilisera les nouveaux réglages.</translation>
    </message>
</context>
</TS>
